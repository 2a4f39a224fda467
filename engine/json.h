// Reading a JSON value: the characters of a source are collected up to its
// end (bracket balance is only checked, never used to stop) and evaluated
// with the language's own lexer and evaluator, whose list and dictionary
// literals are JSON's arrays and objects. The plain forms of JSON are read
// straight into the value (engine/jsonparse.h), which gives the same value
// without lexing the whole text as one line.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/values.h"

namespace zentril {

// next() yields the next byte, 0 at the end. With console set, the reading
// is announced and its end confirmed on the console.
void readJsonFrom(const std::function<uint8_t()>& next, bool console, Operand& e);
// The same for a text held whole (a file's): as readJsonFrom over its bytes.
void readJsonText(std::string_view text, Operand& e);

}  // namespace zentril
