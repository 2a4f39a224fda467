/*
 * Drives the lexer by loading a line with setLineText and calling nextToken, which overwrites the
 * shared token tok each time. Tests check name folding, comments, strings, number wrapping and
 * operators. Others check the silent end on unknown characters, rescanning from a mark and saving
 * lexer state across another line. The last test scans arbitrary bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lexer.h"
#include "platform/text.h"

namespace zentril {
namespace {

// Copies of the fields of tok, which are overwritten by the next nextToken call.
struct Tok {
  TokenKind kind;
  std::string text;
  std::string raw;
  int32_t num;
  uint8_t op;
};

std::vector<Tok> scan(const std::string& cp1252) {
  setLineText(1, cp1252);
  std::vector<Tok> out;
  for (int guard = 0; guard < 100; ++guard) {
    nextToken();
    out.push_back({tok.kind, std::string(tok.text), std::string(tok.raw()), tok.num, tok.op});
    if (tok.kind == TokenKind::End) break;
  }
  return out;
}

TEST(Lexer, NamesFoldAccentsAndCaseButRawKeepsThem) {
  // Both spellings fold to the same name, while raw keeps the original bytes. The End token's raw
  // text is "EOL".
  auto t = scan(Utf8ToCp1252("Ação ACAO"));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].kind, TokenKind::Ident);
  EXPECT_EQ(t[0].text, "ACAO");
  EXPECT_EQ(t[0].raw, Utf8ToCp1252("Ação"));
  EXPECT_EQ(t[1].text, "ACAO");
  EXPECT_EQ(t[2].raw, "EOL");
}

TEST(Lexer, CommentOnlyInColumnOne) {
  // '*', '&' and ';' in column one make the whole line a comment. After a blank, '*' is
  // multiplication.
  EXPECT_EQ(scan("* comment")[0].kind, TokenKind::End);
  EXPECT_EQ(scan("& joined")[0].kind, TokenKind::End);
  EXPECT_EQ(scan("; note")[0].kind, TokenKind::End);
  auto t = scan("  * x");
  EXPECT_EQ(t[0].kind, TokenKind::Operator);
  EXPECT_EQ(t[0].op, OpMul);
  // "//" ends the statement, and the End token's raw text keeps "//".
  auto c = scan("ESCREVE 1 // rest");
  EXPECT_EQ(c[2].kind, TokenKind::End);
  EXPECT_EQ(c[2].raw, "//");
}

TEST(Lexer, StringsDoubleTheirQuote) {
  auto t = scan("'it''s' \"say 'hi'\"");
  EXPECT_EQ(t[0].kind, TokenKind::String);
  EXPECT_EQ(t[0].text, "it's");
  EXPECT_EQ(t[0].raw, "'it''s'");
  EXPECT_EQ(t[1].text, "say 'hi'");
}

TEST(Lexer, NumbersStopAtLettersAndWrap) {
  // "12AB" splits into a number and a name. 4294967297 is 2^32 + 1, so it wraps to 1.
  auto t = scan("12AB 4294967297");
  EXPECT_EQ(t[0].kind, TokenKind::Number);
  EXPECT_EQ(t[0].num, 12);
  EXPECT_EQ(t[1].kind, TokenKind::Ident);
  EXPECT_EQ(t[1].text, "AB");
  EXPECT_EQ(t[2].num, 1);
}

TEST(Lexer, OperatorsAndPunctuation) {
  struct Case {
    const char* text;
    std::vector<TokenKind> kinds;
    std::vector<uint8_t> ops;
  };
  // Tokens that are not operators carry op 0. '|' is an operator, OpBar, unlike the punctuation
  // around it. ".." is an operator while a single '.' is Dot, and ":=" is Assign while '=' is
  // OpEq.
  const std::vector<Case> cases = {
      {"a..b", {TokenKind::Ident, TokenKind::Operator, TokenKind::Ident}, {0, OpRange, 0}},
      {"a.b", {TokenKind::Ident, TokenKind::Dot, TokenKind::Ident}, {0, 0, 0}},
      {"x := 1", {TokenKind::Ident, TokenKind::Assign, TokenKind::Number}, {0, 0, 0}},
      {"x = 1", {TokenKind::Ident, TokenKind::Operator, TokenKind::Number}, {0, OpEq, 0}},
      {" *=* =* *= <> <= >=", {TokenKind::Operator, TokenKind::Operator, TokenKind::Operator, TokenKind::Operator,
                              TokenKind::Operator, TokenKind::Operator},
       {OpContains, OpStarts, OpEnds, OpNe, OpLe, OpGe}},
      {"#&(),[]{}:|", {TokenKind::Hash, TokenKind::Amp, TokenKind::LParen, TokenKind::RParen, TokenKind::Comma,
                       TokenKind::LBracket, TokenKind::RBracket, TokenKind::LBrace, TokenKind::RBrace,
                       TokenKind::Colon, TokenKind::Operator},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, OpBar}},
      {"@fim: x", {TokenKind::Label, TokenKind::Colon, TokenKind::Ident}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto t = scan(c.text);
    ASSERT_EQ(t.size(), c.kinds.size() + 1) << c.text;
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      EXPECT_EQ(t[i].kind, c.kinds[i]) << c.text << " token " << i;
      EXPECT_EQ(t[i].op, c.ops[i]) << c.text << " token " << i;
    }
  }
}

TEST(Lexer, UnknownCharacterEndsTheStatementSilently) {
  // '!' ends the statement with an empty raw text, unlike the "EOL" of a real line end.
  auto t = scan("ESCREVE 1 ! 2");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[2].kind, TokenKind::End);
  EXPECT_EQ(t[2].raw, "");
  // The end is sticky.
  EXPECT_EQ(nextToken(), TokenKind::End);
  EXPECT_EQ(nextToken(), TokenKind::End);
}

TEST(Lexer, BlanksIncludeTabAndCarriageReturn) {
  // Tab and carriage return separate the names, giving three names plus End, and names are
  // upper-cased.
  auto t = scan("a\tb\rc");
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(t[2].text, "C");
}

TEST(Lexer, RescanFromMarkYieldsTheMarkedTokenAgain) {
  setLineText(1, "X := 5");
  nextToken();
  // markCommand records the position of X. After ":=" and 5 have been read, rescanFromMark goes
  // back to X, and skipLine jumps straight to End.
  markCommand();
  nextToken();
  nextToken();
  EXPECT_EQ(tok.kind, TokenKind::Number);
  rescanFromMark();
  EXPECT_EQ(tok.kind, TokenKind::Ident);
  EXPECT_EQ(tok.text, "X");
  skipLine();
  EXPECT_EQ(tok.kind, TokenKind::End);
}

TEST(Lexer, SavedStateSurvivesScanningAnotherLine) {
  setLineText(3, "A B C");
  nextToken();
  {
    LexerSave save;
    setLineText(9, "Z");
    nextToken();
    EXPECT_EQ(tok.text, "Z");
  }
  EXPECT_EQ(tok.lineNo, 3);
  EXPECT_EQ(tok.text, "A");
  nextToken();
  EXPECT_EQ(tok.text, "B");
}

TEST(Lexer, FoldNameUsesTheCharacterTable) {
  EXPECT_EQ(foldName(Utf8ToCp1252("ÇÃOçõ")), "CAOCO");
  // The control byte folds to a zero byte. The expected string is built with an explicit length
  // because a literal would be empty.
  EXPECT_EQ(foldName("\x07"), std::string(1, '\0'));
}

TEST(Lexer, AnyBytesScanWithoutRunningPastTheLine) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // Every byte value is scanned, starting every seven bytes. Each scan must reach End within 400
  // tokens without reading past the line.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    setLineText(1, bytes.substr(cut));
    for (int guard = 0; guard < 400 && nextToken() != TokenKind::End; ++guard) {
    }
    EXPECT_EQ(tok.kind, TokenKind::End);
  }
}

}  // namespace
}  // namespace zentril
