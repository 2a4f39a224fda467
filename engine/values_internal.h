// Pieces shared by the value modules (values*.cpp) and by nothing else.
#pragma once

#include <string>
#include <string_view>

#include "engine/values.h"

namespace zentril::values_detail {

// Equality below a given nesting depth; beyond kMaxValueDepth nothing is
// equal, which also ends the comparison of cyclic values.
bool equalAt(const Operand& a, const Operand& b, int depth);
bool listEqualAt(const ListBody& a, const ListBody& b, int depth);
bool dictEqualAt(const DicHead& a, const DicHead& b, int depth);

// The text of a String, empty for a String without body (a moved-from one)
// and for any other value.
inline const std::string& textOf(const Operand& e) {
  static const std::string empty;
  return e.pobj && e.pobj->kind == ExprType::String ? e.pobj->str : empty;
}

// Key of a String or Integer Operand as a view; an Integer's decimal text is
// written into buf. False for any other type.
bool keyView(const Operand& key, char (&buf)[16], std::string_view& out);

// Decimal text of n appended to out.
void appendInt(std::string& out, int32_t n);

}  // namespace zentril::values_detail
