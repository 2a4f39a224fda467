// The paragraph editor's text: a list of screen lines, each paragraph a
// first line followed by continuation lines. A continuation line is marked
// by a flag rather than by the "·" it shows with, so that a "·" the user
// types at the start of a line stays text. Joining a paragraph's lines
// back (texts concatenated in order) gives exactly the paragraph that was
// wrapped: wrapping only cuts, it never drops or adds a character.
//
// Nothing here touches the console; the editor (editor.cpp) draws, speaks
// and asks around these operations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentril {

struct EditorLine {
  std::string text;           // without the "·" of a continuation line
  bool continuation = false;  // shown as "·" + text

  bool operator==(const EditorLine&) const = default;
};

// The byte a continuation line shows first (Windows-1252 middle dot).
inline constexpr char kContinuationMark = '\xB7';

// Each leading tab becomes eight blanks; tabs after the first other
// character stay.
std::string ExpandLeadingTabs(std::string_view line);

// Joins text lines into paragraphs: an empty line ends a paragraph (and
// stays as an empty line), a line beginning with a blank or a tab starts a
// new one, any other line is appended to the current one after a blank.
std::vector<std::string> JoinIntoParagraphs(const std::vector<std::string>& lines);

// Cuts a paragraph into lines of `width` columns: the first line holds up
// to `width` characters (`width` - 1 when it is itself a continuation),
// every later one `width` - 1 behind its mark. A line ends after the last
// word that fits, the blank after that word beginning the next line; a
// word longer than the room is cut at the room. `width` is at least 2.
std::vector<EditorLine> WrapParagraph(std::string_view text, int width, bool continuation = false);

class ParagraphText {
 public:
  explicit ParagraphText(int width) : width_(width) {}

  // Every paragraph (leading tabs expanded) wrapped; an empty list gets one
  // empty line.
  void Load(const std::vector<std::string>& paragraphs);
  // The paragraphs of lines [first, last], continuation lines joined back
  // (one at the start of the range begins a paragraph of its own).
  std::vector<std::string> Paragraphs(int first, int last) const;
  std::vector<std::string> Paragraphs() const { return Paragraphs(0, Count() - 1); }

  int Count() const { return static_cast<int>(lines_.size()); }
  int Last() const { return Count() - 1; }
  const EditorLine& at(int i) const { return lines_[static_cast<size_t>(i)]; }
  EditorLine& at(int i) { return lines_[static_cast<size_t>(i)]; }
  // The line as the screen shows it ("·" in front of a continuation).
  std::string Shown(int i) const;

  // Joins line i with the continuation lines after it and wraps the
  // result again (from i on: a continuation keeps its mark). Returns the
  // number of lines made; an empty line i is left alone (1).
  int Rewrap(int i);
  // Where offset `offset` of the text line i held before Rewrap(i) made
  // `made` lines now lies: the line and the offset in it.
  std::pair<int, int> Locate(int i, int made, int offset) const;

  // New paragraph at i: past the end an empty line is appended; a
  // continuation line loses its mark and leading blanks; otherwise an
  // empty line is inserted at i.
  void NewLineAt(int i);
  // Splits line i before 0-based `offset`: the rest becomes the next line,
  // a paragraph start. False (and NewLineAt(i)) when the offset is 0.
  bool Split(int i, int offset);
  // Removes line i; the last line is only emptied. A paragraph's second
  // line becomes its first when its first is removed. False when there
  // was nothing to remove (the last line, already empty).
  bool RemoveLine(int i);
  // Joins the paragraph holding line i to the one before it; the line the
  // cursor goes to, or nothing when there is no paragraph to join with.
  std::optional<int> JoinWithPrevious(int i);
  // The first line after `from` whose text, upper-cased with accents,
  // contains `upperText`; -1 when none does.
  int Search(int from, std::string_view upperText) const;
  void Insert(int at, const std::vector<EditorLine>& lines);
  void Insert(int at, const std::vector<std::string>& lines);
  void Erase(int first, int last);
  std::vector<EditorLine> Copy(int first, int last) const;

 private:
  int width_;
  std::vector<EditorLine> lines_;
};

// A block of lines [first, last]; both -1 when none is marked.
struct Block {
  int first = -1;
  int last = -1;
  bool Valid(const ParagraphText& t) const { return first >= 0 && first <= last && last <= t.Last(); }
};

// Copies the block's lines before line `at` (outside the block); the block
// follows its lines when they lay below. With `move` the lines at their
// former place go, and the block marks the lines in their new place.
// Returns the index of the first line put in. The block must be valid.
int CopyBlock(ParagraphText& t, Block& b, int at, bool move);

}  // namespace zentril
