// Scanning of one line into tokens, and the token cursor over it.
#include "engine/lexer.h"

#include <array>

#include "engine/msg.h"
#include "engine/script.h"

namespace zentril {

namespace {

// The class of a byte: 0 invalid, 32 blank, 10 line end, else the folded byte.
constexpr std::array<uint8_t, 256> makeCharClass() {
  // Starts all zero, so control bytes, 127 and every high byte not folded below stay class 0 and
  // are skipped as invalid; printable ASCII maps to itself and lowercase to its capital.
  std::array<uint8_t, 256> t{};
  for (int c = 33; c <= 126; ++c) t[c] = static_cast<uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<uint8_t>(c - 32);
  t[9] = 32;
  t[13] = 32;
  t[32] = 32;
  t[10] = 10;
  // Accented Latin-1 letters fold to their base capital.
  auto fold = [&t](const char* bytes, uint8_t base) {
    for (const char* p = bytes; *p; ++p) t[static_cast<uint8_t>(*p)] = base;
  };
  fold("\xC0\xC1\xC2\xC3\xC4\xC5\xE0\xE1\xE2\xE3\xE4\xE5", 'A');
  fold("\xC7\xE7", 'C');
  fold("\xC8\xC9\xCA\xCB\xE8\xE9\xEA\xEB", 'E');
  fold("\xCC\xCD\xCE\xCF\xEC\xED\xEE\xEF", 'I');
  fold("\xD0", 'D');
  fold("\xD1\xF1", 'N');
  fold("\xD2\xD3\xD4\xD5\xD6\xF2\xF3\xF4\xF5\xF6", 'O');
  fold("\xD9\xDA\xDB\xDC\xF9\xFA\xFB\xFC", 'U');
  fold("\xDD\xFD\xFF", 'Y');
  fold("\xDE\xFE", 'P');
  fold("\xDF", 'S');
  return t;
}

// Built at compile time, so every lookup is one table read with no setup at run time.
constexpr auto kCharClass = makeCharClass();

// Takes a class, not a raw byte: lowercase and folded accented letters already arrive as capitals,
// so "abc9" continues a name while "@" and "." do not.
bool continuesName(uint8_t c) {
  return c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// Scans one token starting at p (after the blanks). Returns the position
// after it; fills t. An End token leaves the position where it was.
size_t scanToken(const std::string& s, size_t p, LexToken& t) {
  // Every lookahead such as s[p + 1] or s[p + 2] stays inside the string because lexLine ends it
  // with a line end, and each branch that looks further first checks that the previous byte was
  // not that line end.
  const uint8_t c = kCharClass[static_cast<uint8_t>(s[p])];
  t.start = static_cast<uint32_t>(p);
  // End is the default: the line end, a comment, ";" and any byte with no case of its own all
  // yield an End token.
  t.kind = TokenKind::End;
  t.op = 0;
  auto op = [&t](uint8_t code, size_t width, size_t at) {
    t.kind = TokenKind::Operator;
    t.op = code;
    return at + width;
  };
  auto simple = [&t](TokenKind k, size_t at) {
    t.kind = k;
    return at + 1;
  };
  const auto next = [&s](size_t at) { return static_cast<uint8_t>(s[at + 1]); };
  switch (c) {
    case 10:
      t.rawEnd = "EOL";
      return p;
    // A doubled quote gives one quote, so 'it''s' gives it's. If the line end comes first, the
    // text read so far is kept, ownError is set and q stays on the line end.
    case '"':
    case '\'': {
      const char quote = s[p];
      size_t q = p + 1;
      for (;;) {
        if (s[q] == '\n') {
          t.ownError = true;
          break;
        }
        if (s[q] == quote) {
          if (s[q + 1] == quote) {
            t.text.push_back(quote);
            q += 2;
            continue;
          }
          ++q;
          break;
        }
        t.text.push_back(s[q]);
        ++q;
      }
      t.kind = TokenKind::String;
      return q;
    }
    case '$':
    case '@':
    case '_':
      break;
    // There is no minus sign here; "-5" is OpSub followed by 5. The digits collect in an unsigned
    // 32-bit value, which wraps modulo 2^32 before it is cast to int32_t.
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      uint32_t n = 0;
      size_t q = p;
      while (s[q] >= '0' && s[q] <= '9') {
        n = n * 10u + static_cast<uint32_t>(s[q] - '0');
        ++q;
      }
      t.num = static_cast<int32_t>(n);
      t.kind = TokenKind::Number;
      return q;
    }
    // Returning the index of the line end means the rest of the line is never scanned.
    case '/':
      if (s[p + 1] == '/') {
        t.rawEnd = "//";
        return s.size() - 1;
      }
      return op(OpDiv, 1, p);
    case ';':
      t.rawEnd = ";";
      return s.size() - 1;
    case '.':
      if (next(p) == '.') return op(OpRange, 2, p);
      return simple(TokenKind::Dot, p);
    case ':':
      if (next(p) == '=') {
        t.kind = TokenKind::Assign;
        return p + 2;
      }
      return simple(TokenKind::Colon, p);
    case '=':
      if (next(p) == '*') return op(OpStarts, 2, p);
      return op(OpEq, 1, p);
    case '<':
      if (next(p) == '=') return op(OpLe, 2, p);
      if (next(p) == '>') return op(OpNe, 2, p);
      return op(OpLt, 1, p);
    case '>':
      if (next(p) == '=') return op(OpGe, 2, p);
      return op(OpGt, 1, p);
    // Longest match first: "*=*" is OpContains, "*=" is OpEnds and a lone "*" is OpMul.
    case '*':
      if (next(p) == '=') {
        if (s[p + 2] == '*') return op(OpContains, 3, p);
        return op(OpEnds, 2, p);
      }
      return op(OpMul, 1, p);
    case '+': return op(OpAdd, 1, p);
    case '-': return op(OpSub, 1, p);
    case '%': return op(OpMod, 1, p);
    case '^': return op(OpPow, 1, p);
    case '|': return op(OpBar, 1, p);
    case '#': return simple(TokenKind::Hash, p);
    case '&': return simple(TokenKind::Amp, p);
    case '(': return simple(TokenKind::LParen, p);
    case ')': return simple(TokenKind::RParen, p);
    case ',': return simple(TokenKind::Comma, p);
    case '[': return simple(TokenKind::LBracket, p);
    case ']': return simple(TokenKind::RBracket, p);
    case '{': return simple(TokenKind::LBrace, p);
    case '}': return simple(TokenKind::RBrace, p);
    // Printable bytes with no case here, such as "!", end the statement as an End token whose
    // rawEnd is empty.
    default:
      if (c >= 'A' && c <= 'Z') break;
      // Any other character ends the statement silently, like a comment.
      return p;
  }
  // A name (or a label when it starts with "@").
  size_t q = p;
  // The name is stored folded, so "Var" and "VAR" give the same text "VAR".
  t.text.push_back(static_cast<char>(c));
  ++q;
  while (continuesName(kCharClass[static_cast<uint8_t>(s[q])])) {
    t.text.push_back(static_cast<char>(kCharClass[static_cast<uint8_t>(s[q])]));
    ++q;
  }
  t.kind = t.text[0] == '@' ? TokenKind::Label : TokenKind::Ident;
  return q;
}

// Each invalid byte gets its own message, given as a decimal code, in the order the bytes were
// skipped.
void reportSkipErrors(const LexedLine& line, const LexToken& t) {
  for (uint32_t i = 0; i < t.skipErrorCount; ++i) {
    const uint8_t b = line.invalidBytes[t.firstSkipError + i];
    lexError(W("Caractere inválido (#") + std::to_string(b) + ")");
  }
}

}  // namespace

TokenRec tok;

// The appended line end stops every scan loop. A line that starts with a comment byte begins at
// that line end, so its only token is End, with rawEnd "EOL".
LinePtr lexLine(std::string_view text) {
  auto line = std::make_unique<LexedLine>();
  line->src.reserve(text.size() + 1);
  line->src.assign(text);
  line->src.push_back('\n');
  line->len = static_cast<uint32_t>(text.size());
  const std::string& s = line->src;
  const char first = text.empty() ? '\n' : text[0];
  size_t p = (first == '&' || first == '*' || first == '/' || first == ';') ? s.size() - 1 : 0;
  for (;;) {
    LexToken t;
    // Invalid bytes met before a token count as that token's messages, even when the token is End.
    t.firstSkipError = static_cast<uint32_t>(line->invalidBytes.size());
    for (;;) {
      const uint8_t b = static_cast<uint8_t>(s[p]);
      const uint8_t c = kCharClass[b];
      if (c == 32) {
        ++p;
      } else if (c == 0) {
        line->invalidBytes.push_back(b);
        ++t.skipErrorCount;
        ++p;
      } else {
        break;
      }
    }
    const size_t after = scanToken(s, p, t);
    t.end = static_cast<uint32_t>(after);
    const bool atEnd = t.kind == TokenKind::End;
    line->toks.push_back(std::move(t));
    // The list stops at the first End, so it is never empty and always ends with End.
    if (atEnd) break;
    p = after;
  }
  // Views are built only after toks is complete: growing toks moves its strings, and a short
  // string's data pointer changes when it moves.
  line->views.reserve(line->toks.size());
  for (const LexToken& t : line->toks)
    line->views.push_back(TokView{t.kind, t.op, t.skipErrorCount > 0 || t.ownError, t.num, t.text.data(),
                                  static_cast<uint32_t>(t.text.size())});
  line->lastIndex = static_cast<int32_t>(line->toks.size()) - 1;
  return LinePtr(std::move(line));
}

// Null before the first nextToken (index -1) or when no line is current.
const LexToken* TokenRec::cur() const {
  if (!line || index < 0) return nullptr;
  return &line->toks[static_cast<size_t>(index)];
}

LexToken* TokenRec::curMutable() {
  if (!line || index < 0) return nullptr;
  return &line->toks[static_cast<size_t>(index)];
}

// Runs from the current token's start up to, but not including, the line end; before the first
// token it starts at token 0.
std::string_view TokenRec::restOfLine() const {
  if (!line) return {};
  const uint32_t from = tokenOffset();
  return std::string_view(line->src).substr(from, line->len > from ? line->len - from : 0);
}

uint32_t TokenRec::tokenOffset() const {
  if (!line) return 0;
  if (index < 0) return line->toks.front().start;
  return line->toks[static_cast<size_t>(index)].start;
}

namespace {

// Unlike nextToken, this gives no lexer messages.
void loadToken(int32_t i) {
  tok.index = i;
  const TokView& v = tok.line->views[static_cast<size_t>(i)];
  tok.kind = v.kind;
  tok.op = v.op;
  tok.num = v.num;
  tok.text = std::string_view(v.text, v.textLen);
}

}  // namespace

// An End token returns its rawEnd, which is empty for a stray byte; any other token is the slice
// of the source, quotes included.
std::string_view TokenRec::raw() const {
  const LexToken* t = cur();
  if (!t) return {};
  if (t->kind == TokenKind::End) return t->rawEnd;
  return std::string_view(line->src).substr(t->start, t->end - t->start);
}

// The text is scanned on every call and is not cached like stored lines.
void setLineText(int32_t lineNo, std::string_view text) { setLine(lineNo, lexLine(text)); }

void reportTokenMessages(int32_t i) {
  const LexToken& t = tok.line->toks[static_cast<size_t>(i)];
  if (t.skipErrorCount) reportSkipErrors(*tok.line, t);
  if (t.ownError) lexError("Faltou delimitar o fim da cadeia");
}

// Records the current token for rescanFromMark.
void markCommand() { tok.mark = tok.index; }

// Only the unterminated-string message is given again; invalid bytes skipped before the marked
// token are not reported a second time.
void rescanFromMark() {
  if (tok.mark < 0 || !tok.line) return;
  const LexToken& t = tok.line->toks[static_cast<size_t>(tok.mark)];
  if (t.ownError) lexError("Faltou delimitar o fim da cadeia");
  loadToken(tok.mark);
}

// Moves to the End token, so later nextToken calls stay at End; num is left as it was.
void skipLine() {
  if (!tok.line) return;
  tok.index = static_cast<int32_t>(tok.line->toks.size()) - 1;
  tok.kind = TokenKind::End;
  tok.op = 0;
  tok.text = {};
}

// Compares with the folded text, so word must be written in capitals.
bool isWord(std::string_view word) { return tok.kind == TokenKind::Ident && tok.text == word; }

// Each byte goes through the class table: "abc" becomes "ABC" and a tab becomes a blank, while
// invalid bytes become 0.
std::string foldName(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(kCharClass[static_cast<uint8_t>(c)]);
  return out;
}

// Told like every other error (script and line; just the message for a
// typed line), but never silenced.
void lexError(std::string_view message) { reportAlways(tok.lineNo, message); }

}  // namespace zentril
