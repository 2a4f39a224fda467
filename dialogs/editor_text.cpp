/*
 * Wraps paragraphs into EditorLine rows and edits them without touching the console. ParagraphText
 * keeps the rows in lines_; Load, Erase and RemoveLine leave at least one line. Edits such as
 * Split, NewLineAt and Insert change rows without rewrapping, so the editor calls Rewrap
 * afterwards and uses Locate to put the cursor back. Paragraphs concatenates rows to give back the
 * text.
 */
#include "dialogs/editor_text.h"

#include <algorithm>

#include "platform/text.h"

namespace zentril {

std::string ExpandLeadingTabs(std::string_view line) {
  size_t tabs = 0;
  while (tabs < line.size() && line[tabs] == '\t') ++tabs;
  // Example: "\t\tab" becomes 16 blanks followed by "ab".
  return std::string(tabs * 8, ' ') + std::string(line.substr(tabs));
}

std::vector<std::string> JoinIntoParagraphs(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  // True while out.back() is a paragraph that plain lines may be appended to; an empty line closes
  // it, so the next plain line starts its own entry instead of joining the empty one.
  bool open = false;
  for (const std::string& line : lines) {
    if (line.empty()) {
      out.emplace_back();
      open = false;
    } else if (!open || line[0] == ' ' || line[0] == '\t') {
      out.push_back(line);
      open = true;
    } else {
      out.back() += ' ';
      out.back() += line;
    }
  }
  return out;
}

std::vector<EditorLine> WrapParagraph(std::string_view text, int width, bool continuation) {
  // With width 1 a continuation row would have no room (cut 0), and the loop would never advance.
  width = std::max(width, 2);
  std::vector<EditorLine> out;
  size_t at = 0;
  do {
    // A continuation row gives one column to its mark.
    const size_t room = static_cast<size_t>(continuation ? width - 1 : width);
    const std::string_view rest = text.substr(at);
    size_t cut = rest.size();
    if (rest.size() > room) {
      // The blank right after the last word that fits (a blank at the
      // start is the one the line begins with, not a word's end).
      cut = room;
      // rest[room] is the first character past the room, so a blank there lets the full room be
      // used. Example: width 10 and "hello world again": rest[10] is 'd', rest[5] is a blank after
      // 'o', so cut 5 gives "hello". Then " world again" with room 9 cuts at 6, giving " world"
      // and " again". With no blank found, cut stays at room.
      for (size_t b = room; b >= 1; --b)
        if (rest[b] == ' ' && rest[b - 1] != ' ') {
          cut = b;
          break;
        }
    }
    // The blank at the cut stays at the front of the next row, so concatenating the rows rebuilds
    // the text exactly.
    out.push_back({std::string(rest.substr(0, cut)), continuation});
    at += cut;
    continuation = true;
  } while (at < text.size());
  return out;
}

void ParagraphText::Load(const std::vector<std::string>& paragraphs) {
  lines_.clear();
  for (const std::string& p : paragraphs) {
    std::vector<EditorLine> wrapped = WrapParagraph(ExpandLeadingTabs(p), width_);
    lines_.insert(lines_.end(), std::make_move_iterator(wrapped.begin()), std::make_move_iterator(wrapped.end()));
  }
  if (lines_.empty()) lines_.emplace_back();
}

std::vector<std::string> ParagraphText::Paragraphs(int first, int last) const {
  std::vector<std::string> out;
  for (int i = std::max(first, 0); i <= last && i < Count(); ++i) {
    const EditorLine& l = at(i);
    // `i != first` lets a continuation at the start of the range open a paragraph. `!out.empty()`
    // covers a negative `first` clamped to 0.
    if (l.continuation && i != first && !out.empty())
      out.back() += l.text;
    else
      out.push_back(l.text);
  }
  return out;
}

std::string ParagraphText::Shown(int i) const {
  const EditorLine& l = at(i);
  return l.continuation ? kContinuationMark + l.text : l.text;
}

int ParagraphText::Rewrap(int i) {
  if (at(i).text.empty()) return 1;
  int end = i + 1;
  while (end < Count() && at(end).continuation) ++end;
  std::string joined;
  for (int j = i; j < end; ++j) joined += at(j).text;
  // Line i's own flag is passed, so a row in mid-paragraph keeps its mark and one column less;
  // rows before i are untouched.
  std::vector<EditorLine> wrapped = WrapParagraph(joined, width_, at(i).continuation);
  const auto first = lines_.begin() + i;
  lines_.erase(first, lines_.begin() + end);
  lines_.insert(lines_.begin() + i, std::make_move_iterator(wrapped.begin()), std::make_move_iterator(wrapped.end()));
  return static_cast<int>(wrapped.size());
}

std::pair<int, int> ParagraphText::Locate(int i, int made, int offset) const {
  int line = i;
  offset = std::max(offset, 0);
  // Subtracts each row's length but never passes the last made row, so an offset at or past the
  // end stays on the final row. Example: rows "hello" and " world", offset 7 → line i+1, offset 2;
  // offset 5 → line i+1, offset 0.
  while (line < i + made - 1 && line < Last() && offset >= static_cast<int>(at(line).text.size())) {
    offset -= static_cast<int>(at(line).text.size());
    ++line;
  }
  return {line, offset};
}

namespace {

// A continuation line made a paragraph start: its mark and the blanks
// after it go.
void MakeStart(EditorLine& l) {
  l.continuation = false;
  // find_first_not_of gives npos for an all-blank text; the min turns that into erasing it all.
  l.text.erase(0, std::min(l.text.find_first_not_of(' '), l.text.size()));
}

}  // namespace

void ParagraphText::NewLineAt(int i) {
  if (i >= Count())
    lines_.emplace_back();
  else if (at(i).continuation)
    MakeStart(at(i));
  else
    lines_.insert(lines_.begin() + i, EditorLine{});
}

bool ParagraphText::Split(int i, int offset) {
  if (offset <= 0) {
    NewLineAt(i);
    return false;
  }
  EditorLine& l = at(i);
  // An offset past the end cuts at the end and leaves an empty new line.
  const size_t cut = std::min(static_cast<size_t>(offset), l.text.size());
  // The rest becomes a paragraph start even when cut from mid-paragraph; nothing is rewrapped
  // here.
  EditorLine rest{l.text.substr(cut), false};
  l.text.resize(cut);
  lines_.insert(lines_.begin() + i + 1, std::move(rest));
  return true;
}

bool ParagraphText::RemoveLine(int i) {
  if (i == Last()) {
    EditorLine& l = at(i);
    if (l.text.empty()) return false;
    l = EditorLine{};
    return true;
  }
  const bool first = !at(i).continuation;
  lines_.erase(lines_.begin() + i);
  // After the erase, at(i) is the former next line, which exists because i was not Last.
  if (first && at(i).continuation) MakeStart(at(i));
  return true;
}

std::optional<int> ParagraphText::JoinWithPrevious(int i) {
  int n = i;
  while (n > 0 && at(n).continuation) --n;
  // Stops at the first paragraph (n == 0) and at an empty paragraph start.
  if (n == 0 || at(n).text.empty()) return std::nullopt;
  // An empty previous line is simply dropped; the paragraph moves up to n - 1.
  if (at(n - 1).text.empty()) {
    lines_.erase(lines_.begin() + (n - 1));
  } else {
    // The start becomes a continuation with a separating blank, then Rewrap from n - 1 joins it
    // with the previous row and its new continuations.
    at(n).continuation = true;
    at(n).text.insert(0, 1, ' ');
    Rewrap(n - 1);
  }
  return n - 1;
}

int ParagraphText::Search(int from, std::string_view upperText) const {
  for (int i = std::max(from + 1, 0); i < Count(); ++i)
    if (UpCaseAccented(at(i).text).find(upperText) != std::string::npos) return i;
  return -1;
}

void ParagraphText::Insert(int at, const std::vector<EditorLine>& lines) {
  // Positions past the end append.
  at = std::clamp(at, 0, Count());
  lines_.insert(lines_.begin() + at, lines.begin(), lines.end());
}

void ParagraphText::Insert(int at, const std::vector<std::string>& lines) {
  std::vector<EditorLine> made;
  made.reserve(lines.size());
  // Each string becomes an unwrapped paragraph start.
  for (const std::string& l : lines) made.push_back({l, false});
  Insert(at, made);
}

void ParagraphText::Erase(int first, int last) {
  // No bounds checks: [first, last] must lie within the lines.
  lines_.erase(lines_.begin() + first, lines_.begin() + last + 1);
  if (lines_.empty()) lines_.emplace_back();
}

std::vector<EditorLine> ParagraphText::Copy(int first, int last) const {
  return {lines_.begin() + first, lines_.begin() + last + 1};
}

int CopyBlock(ParagraphText& t, Block& b, int at, bool move) {
  const std::vector<EditorLine> lines = t.Copy(b.first, b.last);
  const int n = static_cast<int>(lines.size());
  t.Insert(at, lines);
  // A block below `at` is pushed down by the n inserted lines.
  if (b.first > at) {
    b.first += n;
    b.last += n;
  }
  if (!move) return at;
  t.Erase(b.first, b.last);
  // Lines above `at` that are erased pull the copies up by n. Example: block 2..3 copied at 6
  // gives copies at 6..7; erasing 2..3 leaves them at 4..5. Block 5..6 with `at` 1 is shifted to
  // 7..8, erased, and the copies stay at 1..2.
  const int moved = b.last < at ? at - n : at;
  b = {moved, moved + n - 1};
  return moved;
}

}  // namespace zentril
