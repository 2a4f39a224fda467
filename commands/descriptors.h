// The descriptor table: #0 to #15, each free or holding one open
// Descriptor (a text file; later a TCP connection or the serial port).
// Number -1, or a free number, is the console entry: commands without a
// descriptor serve the keyboard, screen and speech themselves, since only
// they take prompts and the MUDO, SENHA and EDITA modifiers. Descriptors
// stay open until FECHA or the reset at program start.
//
// The functions below are what the commands use; they work on any kind
// through the interface and give the status word of a missing descriptor
// (1) when the number is free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "commands/descriptor.h"
#include "engine/values.h"

namespace zentril {

constexpr int32_t DescriptorCount = 16;

// Puts an opened descriptor on #n. False when n is out of range or in use,
// or d is null (a failed opening); d is then released.
// Reads "#" and an expression at the current token: a descriptor number
// 0 to 15 in n, or false with the message said.
bool parseDescriptor(int32_t& n);

bool descriptorOpen(int32_t n, std::unique_ptr<Descriptor> d);
// The descriptor on #n; null when free.
Descriptor* descriptorAt(int32_t n);
bool descriptorInUse(int32_t n);
DescKind descriptorKind(int32_t n);

// Closes and frees #n; false when closing reported an error. A free
// descriptor is left alone.
bool descriptorClose(int32_t n);
void closeAllDescriptors();
// Closes every open descriptor; the numbers whose closing reported an error
// (lines lost, a file that could not take its place).
std::vector<int32_t> closeOpenDescriptors();

// Writes text (and a CR LF line end); returns the status word.
int32_t descriptorWrite(int32_t n, const std::string& text, bool lineEnd);
// Reads a line, or one character in key mode; returns the status word.
int32_t descriptorReadText(int32_t n, bool keyMode, std::string& text);
// Reads lines until the end or a line equal to the terminator (which is
// not kept); returns the status word of the last read.
int32_t descriptorReadList(int32_t n, const std::string& terminator, std::vector<std::string>& lines);
// One JSON value read from the descriptor's bytes up to its end.
void descriptorReadJson(int32_t n, Operand& e);
bool descriptorAtEnd(int32_t n);
// Whether input is waiting (OBSERVA).
bool descriptorHasInput(int32_t n);

}  // namespace zentril
