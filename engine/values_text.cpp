// Value text: the printed form of every value, and whole-number reading.
//
// Printing appends into one buffer. A container nested deeper than
// kMaxValueDepth, or met again inside itself (a list holding itself), is
// written "..." so that printing ends on every value. Whole-number reading
// works in unsigned 64-bit arithmetic and refuses anything past 32 bits, so no
// text can overflow it.
#include <charconv>
#include <cstdint>

#include "engine/values.h"
#include "engine/values_internal.h"

namespace zentril {

using values_detail::textOf;

namespace values_detail {

// Sixteen bytes hold the longest int32 text, 11 characters for -2147483648, so to_chars always has
// room and res.ptr marks the end of the digits.
void appendInt(std::string& out, int32_t n) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

}  // namespace values_detail

namespace {

using Path = std::vector<const ObjRec*>;

// Each double quote is written twice and every other character once, so a"b becomes a""b.
void appendDoubled(std::string& out, std::string_view text) {
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
}

// A container is cut when depth reaches kMaxValueDepth or when it is already on the path of
// containers being printed around it; the same container met twice side by side, not nested,
// prints in full both times.
bool cutHere(const ObjRec* body, int depth, const Path& path) {
  if (depth >= kMaxValueDepth) return true;
  for (const ObjRec* p : path)
    if (p == body) return true;
  return false;
}

// depth counts the containers enclosing e, starting at 0 for the top value; path holds exactly
// those containers, pushed before their elements print and popped after, so a cut only ever comes
// from an ancestor.
void appendText(std::string& out, const Operand& e, int depth, Path& path) {
  switch (e.type) {
    case ExprType::Invalid:
    case ExprType::Undefined: out += typeName(e.type); return;
    case ExprType::Integer: values_detail::appendInt(out, e.num); return;
    case ExprType::Range:
      out += '[';
      values_detail::appendInt(out, e.num);
      out += ':';
      values_detail::appendInt(out, e.num2);
      out += ']';
      return;
    case ExprType::String: out += textOf(e); return;
    case ExprType::Dictionary: {
      if (!e.pobj) {
        out += "{}";
        return;
      }
      if (cutHere(e.pobj.get(), depth, path)) {
        out += "...";
        return;
      }
      path.push_back(e.pobj.get());
      const DicHead& d = e.pobj->dict;
      out += '{';
      for (int32_t i = 0; i < d.count(); ++i) {
        if (i > 0) out += ", ";
        const DicNode& n = d.at(i);
        out += '"';
        out += n.key;
        out += "\" : ";
        // Only a string held as a dictionary value is quoted here, with its quotes doubled, as in
        // {"k" : "say ""hi"""}; a string at the top level or inside a list is written bare.
        if (n.value.type == ExprType::String) {
          out += '"';
          appendDoubled(out, textOf(n.value));
          out += '"';
        } else {
          appendText(out, n.value, depth + 1, path);
        }
      }
      out += '}';
      path.pop_back();
      return;
    }
    case ExprType::List: {
      if (!e.pobj) {
        out += "[]";
        return;
      }
      if (cutHere(e.pobj.get(), depth, path)) {
        out += "...";
        return;
      }
      path.push_back(e.pobj.get());
      const ListBody& l = e.pobj->list;
      out += '[';
      for (size_t i = 0; i < l.size(); ++i) {
        if (i > 0) out += ", ";
        // A slot with no node prints as a single ?, keeping the element count visible.
        if (l[i].node)
          appendText(out, *l[i].node, depth + 1, path);
        else
          out += '?';
      }
      out += ']';
      path.pop_back();
      return;
    }
  }
  out += typeName(ExprType::Invalid);  // a tag outside the enumeration
}

}  // namespace

void appendExprText(std::string& out, const Operand& e) {
  Path path;
  appendText(out, e, 0, path);
}

std::string exprToText(const Operand& e) {
  std::string out;
  appendExprText(out, e);
  return out;
}

// Only the quotes inside text are doubled; no enclosing quotes are added.
std::string quoteDoubled(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendDoubled(out, text);
  return out;
}

// Accepts leading spaces, one optional sign and then digits, hexadecimal after a $, x, X or 0x
// prefix and decimal otherwise; no digits, any other character or a trailing blank gives false and
// leaves out as it was.
bool textToInt(std::string_view text, int32_t& out) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return false;
  uint64_t v = 0;
  for (; i < n; ++i) {
    const char c = text[i];
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    v = v * (hex ? 16 : 10) + d;
    // The bound is checked after every digit, so v stays below 16 times 0xFFFFFFFF plus 16 and
    // cannot wrap; the decimal bound 0x80000000 admits -2147483648, and the check below turns away
    // +2147483648.
    if (v > (hex ? UINT64_C(0xFFFFFFFF) : UINT64_C(0x80000000))) return false;
  }
  if (hex) {
    const auto bits = static_cast<uint32_t>(v);
    // Hex keeps the 32 bits as they stand and then wraps, so $FFFFFFFF and -$1 both give -1.
    out = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
  }
  if (!negative && v > INT32_MAX) return false;
  // Negating through int64 lets v of 2147483648 become INT32_MIN without overflowing.
  out = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
  return true;
}

}  // namespace zentril
