// Conversions between the Windows-1252 byte texts used everywhere inside the
// interpreter and the UTF-8 of the Linux terminal, files and logs.
#pragma once

#include <string>
#include <string_view>

namespace zentril {

// Every byte becomes its Unicode character in UTF-8 (0x80-0x9F through the
// Windows-1252 table; the five unassigned bytes map to U+FFFD's neighbours
// in the C1 range so that the round trip is lossless).
std::string Cp1252ToUtf8(std::string_view text);

// Characters Windows-1252 lacks become "?"; malformed sequences become "?".
std::string Utf8ToCp1252(std::string_view text);

// Unicode code point of one Windows-1252 byte.
char32_t Cp1252ToUnicode(unsigned char c);
// The Windows-1252 byte of a code point, or -1 when there is none.
int UnicodeToCp1252(char32_t cp);

// Upper case of a Windows-1252 letter (ASCII and the accented letters,
// including the pairs in 0x80-0x9F); other bytes are returned unchanged.
// Used to compare names without regard to case.
unsigned char Cp1252Upper(unsigned char c);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// The language's upper case: a-z, and every byte from 0xE0 up moved down
// by 0x20 (0xF7 and 0xFF included, as scripts have always seen them).
std::string UpCaseAccented(std::string_view text);

bool IsValidUtf8(std::string_view text);
// True when the text is valid UTF-8 and holds at least one byte above 127:
// the test used when loading a script written on Linux.
bool LooksLikeUtf8(std::string_view text);

// A text file's bytes as the Windows-1252 text scripts see: a leading UTF-8
// byte-order mark is dropped; what then is valid UTF-8 holding a byte above
// 127 is converted from UTF-8 (characters Windows-1252 lacks become "?");
// anything else is Windows-1252 already and stays as it is. Used for
// scripts, settings files and every text file a script reads, so files
// written on Linux and by the family's Windows programs both read right.
std::string DecodeTextFile(std::string_view bytes);

}  // namespace zentril
