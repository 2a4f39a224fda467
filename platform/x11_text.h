// Texts as the other programs of an X session expect them: Linux line ends,
// and Latin-1 for the old STRING target. Inside the interpreter texts are
// Windows-1252 with "\r\n"; UTF-8 goes through platform/text.
#pragma once

#include <string>
#include <string_view>

namespace zentril {

// Linux programs expect "\n" alone; scripts were written for "\r\n".
std::string ToLinuxLines(std::string_view text);
std::string ToWindowsLines(std::string_view text);
// Characters Latin-1 lacks become '?', both ways.
std::string Cp1252ToLatin1(std::string_view text);
std::string Latin1ToCp1252(std::string_view text);

}  // namespace zentril
