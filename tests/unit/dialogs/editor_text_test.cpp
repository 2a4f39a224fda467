#include "dialogs/editor_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace zentril {
namespace {

using Lines = std::vector<std::string>;

// Lines as the screen shows them: "·" (the Windows-1252 byte) in front of
// a continuation.
Lines Shown(const ParagraphText& t) {
  Lines out;
  for (int i = 0; i < t.Count(); ++i) {
    std::string s = t.Shown(i);
    if (!s.empty() && s[0] == kContinuationMark) s.replace(0, 1, "~");
    out.push_back(s);
  }
  return out;
}

ParagraphText Loaded(const Lines& paragraphs, int width) {
  ParagraphText t(width);
  t.Load(paragraphs);
  return t;
}

TEST(EditorWrap, CutsAtWordsAndJoinsBackExactly) {
  struct Case {
    const char* paragraph;
    int width;
    Lines shown;  // "~" stands for the continuation mark
  };
  const Case cases[] = {
      {"", 10, {""}},
      {"curto", 10, {"curto"}},
      {"exatamente", 10, {"exatamente"}},
      // The blank after the last word that fits begins the next line, which
      // holds one column less behind its mark.
      {"um dois tres quatro", 10, {"um dois", "~ tres", "~ quatro"}},
      {"abc defghi", 10, {"abc defghi"}},
      {"abc defghij", 10, {"abc", "~ defghij"}},
      // A word longer than the room is cut at the room.
      {"abcdefghijklmnopqrstuvwxyz", 10, {"abcdefghij", "~klmnopqrs", "~tuvwxyz"}},
      // Runs of blanks stay where they were, never at a line's end unless
      // they fill it.
      {"aa    bb", 4, {"aa", "~   ", "~ bb"}},
      {"  recuo e longo", 8, {"  recuo", "~ e", "~ longo"}},
      {"a b", 2, {"a", "~ ", "~b"}},
  };
  for (const Case& c : cases) {
    const ParagraphText t = Loaded({c.paragraph}, c.width);
    EXPECT_EQ(Shown(t), c.shown) << c.paragraph;
    EXPECT_EQ(t.Paragraphs(), Lines{c.paragraph}) << c.paragraph;
    for (int i = 0; i < t.Count(); ++i) EXPECT_LE(static_cast<int>(t.Shown(i).size()), c.width) << c.paragraph;
  }
}

TEST(EditorWrap, LongParagraphsAndManyLinesComeBackWhole) {
  std::string big;
  for (int i = 0; big.size() < 10000; ++i) big += (i % 7 == 0 ? "palavra-comprida-demais-para-caber " : "ab cde ");
  Lines buffer(5000);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = i % 50 == 0 ? "" : "linha " + std::to_string(i);
  buffer[2500] = big;
  ParagraphText t = Loaded(buffer, 78);
  EXPECT_EQ(t.Paragraphs(), buffer);
  // Rewrapping anywhere changes nothing of the text.
  for (int i = 0; i < t.Count(); i += 37) t.Rewrap(i);
  EXPECT_EQ(t.Paragraphs(), buffer);
}

TEST(EditorWrap, LeadingTabsAndJoiningLines) {
  EXPECT_EQ(ExpandLeadingTabs("\t\tx\ty"), std::string(16, ' ') + "x\ty");
  EXPECT_EQ(JoinIntoParagraphs({"um", "dois", "", "tres", " quatro", "\tcinco", "seis"}),
            (Lines{"um dois", "", "tres", " quatro", "\tcinco seis"}));
  // A "·" typed at a line's start is text, not a continuation.
  const std::string dotted = std::string(1, kContinuationMark) + "x";
  EXPECT_EQ(Loaded({"a", dotted}, 10).Paragraphs(), (Lines{"a", dotted}));
  EXPECT_EQ(Loaded({}, 10).Paragraphs(), Lines{""});
}

TEST(EditorText, RewrapAfterAnEditAndWhereTheCursorLands) {
  ParagraphText t = Loaded({"um dois tres quatro"}, 10);  // "um dois", "~ tres", "~ quatro"
  t.at(0).text = "um dois e mais";
  const int made = t.Rewrap(0);
  EXPECT_EQ(Shown(t), (Lines{"um dois e", "~ mais", "~ tres", "~ quatro"}));
  EXPECT_EQ(made, 4);
  // Offset 11 of "um dois e mais" is the "a" of "mais".
  EXPECT_EQ(t.Locate(0, made, 11), (std::pair<int, int>{1, 2}));
  EXPECT_EQ(t.Locate(0, made, 0), (std::pair<int, int>{0, 0}));
  // At a continuation the rewrap starts there and keeps the mark.
  t.at(2).text = " tres tres";
  t.Rewrap(2);
  EXPECT_EQ(Shown(t), (Lines{"um dois e", "~ mais", "~ tres", "~ tres", "~ quatro"}));
  EXPECT_EQ(t.Paragraphs(), Lines{"um dois e mais tres tres quatro"});
}

TEST(EditorText, LineOperations) {
  // Each case starts from three paragraphs, width 10:
  // 0 "um dois", 1 "~ tres", 2 "", 3 "quatro", 4 "cinco seis", 5 "~ sete".
  struct Case {
    const char* name;
    void (*op)(ParagraphText&);
    Lines shown;
  };
  const Case cases[] = {
      {"new line on a continuation makes it a start", [](ParagraphText& t) { t.NewLineAt(1); },
       {"um dois", "tres", "", "quatro", "cinco seis", "~ sete"}},
      {"new line elsewhere inserts an empty one", [](ParagraphText& t) { t.NewLineAt(3); },
       {"um dois", "~ tres", "", "", "quatro", "cinco seis", "~ sete"}},
      {"new line past the end appends", [](ParagraphText& t) { t.NewLineAt(6); },
       {"um dois", "~ tres", "", "quatro", "cinco seis", "~ sete", ""}},
      {"split in the middle", [](ParagraphText& t) { EXPECT_TRUE(t.Split(0, 3)); },
       {"um ", "dois", "~ tres", "", "quatro", "cinco seis", "~ sete"}},
      {"split at the start is a new line", [](ParagraphText& t) { EXPECT_FALSE(t.Split(3, 0)); },
       {"um dois", "~ tres", "", "", "quatro", "cinco seis", "~ sete"}},
      {"removing a first line promotes the next", [](ParagraphText& t) { EXPECT_TRUE(t.RemoveLine(0)); },
       {"tres", "", "quatro", "cinco seis", "~ sete"}},
      {"removing the last line empties it", [](ParagraphText& t) { EXPECT_TRUE(t.RemoveLine(5)); },
       {"um dois", "~ tres", "", "quatro", "cinco seis", ""}},
      {"join over an empty line removes it",
       [](ParagraphText& t) { EXPECT_EQ(t.JoinWithPrevious(3), std::optional<int>(2)); },
       {"um dois", "~ tres", "quatro", "cinco seis", "~ sete"}},
      {"join from a continuation rewraps from the line before",
       [](ParagraphText& t) { EXPECT_EQ(t.JoinWithPrevious(5), std::optional<int>(3)); },
       {"um dois", "~ tres", "", "quatro", "~ cinco", "~ seis", "~ sete"}},
      {"no paragraph before the first", [](ParagraphText& t) { EXPECT_EQ(t.JoinWithPrevious(1), std::nullopt); },
       {"um dois", "~ tres", "", "quatro", "cinco seis", "~ sete"}},
  };
  for (const Case& c : cases) {
    ParagraphText t = Loaded({"um dois tres", "", "quatro", "cinco seis sete"}, 10);
    c.op(t);
    EXPECT_EQ(Shown(t), c.shown) << c.name;
  }
  ParagraphText last = Loaded({"a", ""}, 10);
  EXPECT_FALSE(last.RemoveLine(1));  // the last line, already empty
}

TEST(EditorText, SearchFindsTheUpperCasedTextInLaterLines) {
  const ParagraphText t = Loaded({Utf8ToCp1252("Ação"), "nada", Utf8ToCp1252("mais ação")}, 20);
  const std::string wanted = UpCaseAccented(Utf8ToCp1252("aÇão"));
  EXPECT_EQ(t.Search(-1, wanted), 0);
  EXPECT_EQ(t.Search(0, wanted), 2);
  EXPECT_EQ(t.Search(2, wanted), -1);
}

TEST(EditorText, BlocksCopyAndMove) {
  struct Case {
    int first, last, at;
    bool move;
    Lines shown;
    Block after;
    int firstPut;
  };
  const Case cases[] = {
      {0, 1, 3, false, {"a", "b", "c", "a", "b", "d"}, {0, 1}, 3},
      {2, 3, 0, false, {"c", "d", "a", "b", "c", "d"}, {4, 5}, 0},
      // Moving down leaves the marks on the moved lines.
      {0, 1, 3, true, {"c", "a", "b", "d"}, {1, 2}, 1},
      {2, 3, 1, true, {"a", "c", "d", "b"}, {1, 2}, 1},
  };
  for (const Case& c : cases) {
    ParagraphText t = Loaded({"a", "b", "c", "d"}, 10);
    Block b{c.first, c.last};
    EXPECT_EQ(CopyBlock(t, b, c.at, c.move), c.firstPut);
    EXPECT_EQ(Shown(t), c.shown);
    EXPECT_EQ(b.first, c.after.first);
    EXPECT_EQ(b.last, c.after.last);
  }
}

}  // namespace
}  // namespace zentril
