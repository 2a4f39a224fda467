// The descriptor table: #0 to #15, each free or open on a text file (and,
// later, a TCP connection or the serial port), plus the console entry that
// commands without a descriptor use. Descriptors stay open until FECHA or
// the reset at program start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/values.h"

namespace zentril {

constexpr int32_t DescriptorCount = 16;

enum class DescKind : uint8_t { Console = 0, TextFile = 1, Socket = 2, Serial = 3 };

bool descriptorInUse(int32_t n);
DescKind descriptorKind(int32_t n);

// Opens a text file on a free descriptor: mode 'L' read, 'E' create or
// empty, 'A' append. Returns false when the file cannot be opened or
// names a folder.
bool descriptorOpenFile(int32_t n, const std::string& mappedPath, char mode);
// Closes the descriptor; false when closing a file reported an error.
bool descriptorClose(int32_t n);
void closeAllDescriptors();

// Writes text (and a CR LF line end); returns the status word.
int32_t descriptorWrite(int32_t n, const std::string& text, bool lineEnd);
// Reads a line, or one character in key mode; returns the status word.
int32_t descriptorReadText(int32_t n, bool keyMode, std::string& text);
// Reads lines until the end or a line equal to the terminator.
int32_t descriptorReadList(int32_t n, const std::string& terminator, std::vector<std::string>& lines);
void descriptorReadJson(int32_t n, Operand& e);
// The next byte for the JSON reader, 0 at the end.
uint8_t descriptorReadByte(int32_t n);
bool descriptorAtEnd(int32_t n);
// Whether input is waiting (OBSERVA): a text file never reports any.
bool descriptorHasInput(int32_t n);

}  // namespace zentril
