// Recursive descent over the text; the depth is capped well below the
// evaluator's own nesting limit, so every deeper text takes the evaluator's
// path and its messages.
#include "engine/jsonparse.h"

#include <string>
#include <utility>

namespace zentril {

namespace {

constexpr int kMaxDepth = 200;
constexpr size_t kMaxDigits = 9;  // no whole number of nine digits overflows

class PlainJson {
 public:
  explicit PlainJson(std::string_view text) : s_(text) {}

  bool whole(Operand& out) {
    skipBlanks();
    // A line opening with one of these is a comment to the lexer.
    if (at_ < s_.size() && (s_[at_] == '&' || s_[at_] == '*' || s_[at_] == '/' || s_[at_] == ';')) return false;
    if (!value(out, 0)) return false;
    skipBlanks();
    return at_ == s_.size();
  }

 private:
  std::string_view s_;
  size_t at_ = 0;

  void skipBlanks() {
    // A line feed reads as a blank, as the collected text has it.
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n')) ++at_;
  }

  bool value(Operand& out, int depth) {
    if (at_ >= s_.size()) return false;
    switch (s_[at_]) {
      case '"':
      case '\'': {
        std::string text;
        if (!string(text)) return false;
        strExpr(out, std::move(text));
        return out.isStr();
      }
      case '[': return list(out, depth + 1);
      case '{': return dict(out, depth + 1);
      default: return number(out);
    }
  }

  bool string(std::string& text) {
    const char quote = s_[at_++];
    for (;;) {
      const size_t end = s_.find(quote, at_);
      // A string left open runs to the line end: the evaluator's matter.
      if (end == std::string_view::npos) return false;
      const size_t from = text.size();
      text.append(s_.substr(at_, end - at_));
      for (size_t i = from; i < text.size(); ++i)
        if (text[i] == '\n') text[i] = ' ';
      at_ = end + 1;
      if (at_ < s_.size() && s_[at_] == quote) {
        text.push_back(quote);
        ++at_;
        continue;
      }
      return true;
    }
  }

  bool number(Operand& out) {
    const bool negative = s_[at_] == '-';
    if (negative) ++at_;
    const size_t from = at_;
    int32_t n = 0;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') {
      if (at_ - from == kMaxDigits) return false;
      n = n * 10 + (s_[at_] - '0');
      ++at_;
    }
    if (at_ == from) return false;
    intExpr(out, negative ? -n : n);
    return true;
  }

  // After an element: true when the container ends here (the closer taken,
  // ok set) or cannot go on (ok cleared); false after a comma (taken).
  bool closes(char closer, bool& ok) {
    skipBlanks();
    ok = true;
    if (at_ < s_.size() && s_[at_] == closer) {
      ++at_;
      return true;
    }
    if (at_ < s_.size() && s_[at_] == ',') {
      ++at_;
      skipBlanks();
      return false;
    }
    ok = false;
    return true;
  }

  bool list(Operand& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++at_;
    ListBody items;
    skipBlanks();
    if (at_ < s_.size() && s_[at_] == ']') {
      ++at_;
    } else {
      for (bool ok = true;;) {
        Operand item;
        if (!value(item, depth)) return false;
        listAppend(items, std::move(item));
        if (closes(']', ok)) {
          if (!ok) return false;
          break;
        }
      }
    }
    listExpr(out, std::move(items));
    return out.isList();
  }

  bool dict(Operand& out, int depth) {
    if (depth > kMaxDepth) return false;
    ++at_;
    DicHead head;
    skipBlanks();
    if (at_ < s_.size() && s_[at_] == '}') {
      ++at_;
    } else {
      for (bool ok = true;;) {
        std::string key;
        if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'') || !string(key)) return false;
        skipBlanks();
        if (at_ >= s_.size() || s_[at_] != ':') return false;
        ++at_;
        skipBlanks();
        Operand item;
        if (!value(item, depth)) return false;
        dictPut(head, key, std::move(item));
        if (closes('}', ok)) {
          if (!ok) return false;
          break;
        }
      }
    }
    dictExpr(out, std::move(head));
    return out.isDict();
  }
};

}  // namespace

bool parsePlainJson(std::string_view text, Operand& out) {
  Operand v;
  PlainJson reader(text);
  if (!reader.whole(v)) return false;
  out = std::move(v);
  return true;
}

}  // namespace zentril
