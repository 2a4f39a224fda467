// A direct reader for the plain forms of a JSON text: objects with string
// keys, arrays, strings in either quote (a doubled quote stands for one) and
// whole numbers of up to nine digits with an optional minus sign, separated
// by blanks, tabs and carriage returns. It builds the value straight from the
// text, without tokens, and gives exactly what the language's evaluator gives
// for such a text. Anything else (names such as true, operators, fractions,
// deep nesting, text after the value) is left to the evaluator: the reader
// then answers false and builds nothing.
#pragma once

#include <string_view>

#include "engine/values.h"

namespace zentril {

bool parsePlainJson(std::string_view text, Operand& out);

}  // namespace zentril
