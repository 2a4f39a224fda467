// The lexer: one current line, one current token, scanned on demand by
// every command handler and by the evaluator through nextToken.
//
// A line is split into its tokens once, the first time it is made current
// (LexedLine), and the stored script lines keep that list, so running a line
// again costs no scanning. Everything the scanner does stays observable as if
// each call scanned the bytes anew: lexer messages are replayed when the
// token behind them is reached, `raw` is the token as written, the end of a
// line is sticky, and rescanFromMark yields the marked token again.
//
// Code that scans another text (a function's line, a JSON text, the
// structure check) saves the whole TokenRec, points the lexer elsewhere, and
// restores the copy afterwards; a copy is cheap (a shared pointer and a few
// numbers).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

enum class TokenKind : uint8_t {
  End = 0,
  Ident = 1,
  Label = 2,
  Number = 3,
  String = 4,
  Operator = 5,
  Dot = 6,
  Comma = 7,
  Assign = 8,
  Colon = 9,
  LParen = 10,
  RParen = 11,
  LBracket = 12,
  RBracket = 13,
  LBrace = 14,
  RBrace = 15,
  Hash = 16,
  Amp = 17,
};

enum OpCode : uint8_t {
  OpNone = 0,
  OpEq = 1,
  OpNe = 2,
  OpGt = 3,
  OpGe = 4,
  OpLt = 5,
  OpLe = 6,
  OpContains = 7,
  OpStarts = 8,
  OpEnds = 9,
  OpAdd = 10,
  OpSub = 11,
  OpMul = 12,
  OpDiv = 13,
  OpMod = 14,
  OpPow = 15,
  OpOr = 16,
  OpAnd = 17,
  OpRange = 18,
  OpBar = 19,
};

struct SymtbEntry;

// Where a name token remembers what it last resolved to (see engine/symtab.h).
struct NameCache {
  uint64_t generation = 0;  // 0: empty
  int32_t script = 0;
  const SymtbEntry* owner = nullptr;
  SymtbEntry* sym = nullptr;
};

// One scanned token of a line.
struct LexToken {
  TokenKind kind = TokenKind::End;
  uint8_t op = 0;
  bool ownError = false;  // the token's own message (unterminated string)
  int32_t num = 0;
  uint32_t start = 0;     // offset of the first byte in the line
  uint32_t end = 0;       // offset after the token
  uint32_t firstSkipError = 0;  // messages met while skipping to this token:
  uint32_t skipErrorCount = 0;  // invalidBytes[first .. first + count)
  std::string text;       // folded name, or string content
  std::string rawEnd;     // raw of an End token: "EOL", "//", ";" or empty
  NameCache cache;
};

// An expression of a line turned into a tree once (engine/compiled.h).
struct CompiledExpr;
struct CompiledDeleter {
  void operator()(CompiledExpr* c) const;
};

// What nextToken copies into the lexer state, packed for the hot path.
struct TokView {
  TokenKind kind;
  uint8_t op;
  bool hasMessages;  // lexer messages to give when the token is reached
  int32_t num;
  const char* text;
  uint32_t textLen;
};

// A line split into tokens. The list ends with the first End token.
struct LexedLine {
  std::string src;                  // the line's bytes followed by its line end (10)
  uint32_t len = 0;                 // length without the line end
  std::vector<LexToken> toks;
  std::vector<TokView> views;       // one per token, same order
  int32_t lastIndex = 0;            // index of the End token
  // Expressions of this line already looked at, by their first token
  // (a null tree: the expression must be evaluated from its tokens).
  std::vector<std::pair<int32_t, std::unique_ptr<CompiledExpr, CompiledDeleter>>> compiled;
  std::vector<uint8_t> invalidBytes;  // bytes reported as invalid, in order
  uint32_t refs = 0;                // holders (LinePtr); one thread only
};

// Shared ownership of a LexedLine: the stored line, and every lexer state
// scanning it, so that a line replaced while it runs (CMD, the interactive
// line) stays alive until nobody scans it. The count is not atomic: the
// interpreter runs on one thread, and the lexer copies it on every line.
class LinePtr {
 public:
  LinePtr() = default;
  explicit LinePtr(std::unique_ptr<LexedLine> line) : p_(line.release()) {
    if (p_) p_->refs = 1;
  }
  LinePtr(const LinePtr& o) : p_(o.p_) {
    if (p_) ++p_->refs;
  }
  LinePtr(LinePtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  LinePtr& operator=(const LinePtr& o) {
    if (o.p_) ++o.p_->refs;
    release();
    p_ = o.p_;
    return *this;
  }
  LinePtr& operator=(LinePtr&& o) noexcept {
    if (this != &o) {
      release();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  ~LinePtr() { release(); }
  LexedLine* get() const { return p_; }
  LexedLine* operator->() const { return p_; }
  LexedLine& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  void release() {
    if (p_ && --p_->refs == 0) delete p_;
    p_ = nullptr;
  }
  LexedLine* p_ = nullptr;
};

// Splits text (length bytes, followed by a line end) into tokens.
LinePtr lexLine(std::string_view text);

struct TokenRec {
  int32_t lineNo = 0;
  LinePtr line;
  int32_t index = -1;  // current token; -1 before the first nextToken
  int32_t mark = -1;   // the command mark, -1 when none
  TokenKind kind = TokenKind::End;
  uint8_t op = 0;
  int32_t num = 0;
  std::string_view text;  // a view into `line`, valid while it is current

  // The token exactly as written (quotes included); "EOL", "//" or ";"
  // for the end of a line.
  std::string_view raw() const;

  const LexToken* cur() const;
  LexToken* curMutable();
  // The text of the line from the start of the current token to its end.
  std::string_view restOfLine() const;
  // Offset of the current token in the line.
  uint32_t tokenOffset() const;
};

extern TokenRec tok;

// Makes a stored line current. A line whose first byte is "&", "*", "/" or
// ";" is a comment: its first token is End.
inline void setLine(int32_t lineNo, const LinePtr& line) {
  tok.lineNo = lineNo;
  tok.line = line;
  tok.index = -1;
  tok.mark = -1;
}
// Makes a text current (scanned now; for texts that are not stored lines).
void setLineText(int32_t lineNo, std::string_view text);
// Gives the messages of token i (invalid characters skipped before it, an
// unterminated string) as the scanner meets them.
void reportTokenMessages(int32_t i);

// The next token of the current line; the end of the line is sticky.
inline TokenKind nextToken() {
  const LexedLine* l = tok.line.get();
  if (!l) {
    tok.kind = TokenKind::End;
    tok.op = 0;
    tok.text = {};
    return tok.kind;
  }
  int32_t i = tok.index + 1;
  if (i > l->lastIndex) {
    i = l->lastIndex;
  } else if (l->views[static_cast<size_t>(i)].hasMessages) {
    reportTokenMessages(i);
  }
  const TokView& v = l->views[static_cast<size_t>(i)];
  tok.index = i;
  tok.kind = v.kind;
  tok.op = v.op;
  tok.num = v.num;
  tok.text = std::string_view(v.text, v.textLen);
  return v.kind;
}
void markCommand();
void rescanFromMark();
void skipLine();
bool isWord(std::string_view word);
std::string foldName(std::string_view s);
void lexError(std::string_view message);

// RAII save and restore of the lexer state.
class LexerSave {
 public:
  LexerSave() : saved_(tok) {}
  ~LexerSave() { tok = saved_; }
  LexerSave(const LexerSave&) = delete;
  LexerSave& operator=(const LexerSave&) = delete;

 private:
  TokenRec saved_;
};

}  // namespace zentril
