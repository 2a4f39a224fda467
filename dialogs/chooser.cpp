// Keys of the list: Down and Up move (with Shift they mark and unmark on
// the way), PgDn and PgUp ten, Home and End the ends (with Shift marking
// or unmarking up to there), Space, "+", "-", "*" and "/" mark, F5 and
// Shift+F5 search (begins with, contains), Ctrl+F5 searches again, Right
// and Left spell, Enter chooses or walks into a folder, Esc and Tab leave.
//
// The folder the user walked to is kept as written (not resolved through
// symbolic links), so what comes back is the path the user walked; a
// folder that really lies somewhere else is said aloud when entered.
#include "dialogs/chooser.h"

#include <algorithm>
#include <vector>

#include "console/crt.h"
#include "console/lineinput.h"
#include "console/magnifier.h"
#include "dialogs/window.h"
#include "platform/files.h"
#include "platform/keycodes.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/speech.h"

namespace zentril {

uint8_t LastChooserKey = 0;

namespace {

std::string& SearchText() {
  static std::string text;
  return text;
}

struct TMySearchRec {
  std::string longName;  // Windows-1252, as shown and spoken
  std::string diskName;  // as the system spells it
  bool folder = false;
  bool up = false;  // the ".." entry
  uint8_t mark = 0;
  std::string sortKey;
};

bool MatchFrom(std::string_view p, std::string_view n) {
  while (!p.empty()) {
    if (p[0] == '*') {
      p.remove_prefix(1);
      if (p.empty()) return true;
      for (size_t i = 0; i <= n.size(); ++i)
        if (MatchFrom(p, n.substr(i))) return true;
      return false;
    }
    if (p == ".*" && n.empty()) return true;  // "name.*" takes a name without a dot
    if (n.empty() || (p[0] != '?' && FoldByte(static_cast<uint8_t>(p[0])) != FoldByte(static_cast<uint8_t>(n[0]))))
      return false;
    p.remove_prefix(1);
    n.remove_prefix(1);
  }
  return n.empty();
}

std::vector<std::string> SplitPatterns(std::string_view list) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t bar = list.find('|', at);
    std::string p(list.substr(at, bar == std::string_view::npos ? std::string_view::npos : bar - at));
    p += p.find('.') != std::string::npos ? "*" : "*.*";
    out.push_back(std::move(p));
    if (bar == std::string_view::npos) break;
    at = bar + 1;
  }
  return out;
}

bool SortBefore(const TMySearchRec& a, const TMySearchRec& b) {
  if (a.up != b.up) return a.up;
  if (a.folder != b.folder) return a.folder;
  return a.sortKey < b.sortKey;
}

// The entries of the folder `path` (a Linux path): its subfolders, ".."
// unless it is the root, and the files matching the patterns (a file
// matching two patterns is listed twice). Hidden names are left out.
std::vector<TMySearchRec> Collect(const std::string& path, const std::vector<std::string>& patterns, bool& readable) {
  std::vector<TMySearchRec> entries;
  const std::vector<std::string> names = FolderNames(path);
  readable = !names.empty();
  for (const std::string& name : names) {
    if (name == "." || (name != ".." && name[0] == '.')) continue;
    TMySearchRec e;
    e.diskName = name;
    e.longName = name == ".." ? name : Utf8ToCp1252(name);
    e.sortKey = Folded(e.longName);
    if (name == "..") {
      if (path == "/") continue;
      e.up = e.folder = true;
      entries.push_back(std::move(e));
      continue;
    }
    const EntryKind kind = KindOf(path + "/" + name);
    if (kind == EntryKind::Folder) {
      e.folder = true;
      entries.push_back(std::move(e));
    } else if (kind == EntryKind::Regular) {
      for (const std::string& p : patterns)
        if (ChooserMatch(p, e.longName)) entries.push_back(e);
    }
  }
  std::stable_sort(entries.begin(), entries.end(), SortBefore);
  return entries;
}

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
}

// What is spoken and shown for an entry.
std::string Spoken(const TMySearchRec& e) {
  if (e.up) return "pasta acima";
  return e.folder ? "pasta " + e.longName : e.longName;
}
std::string Shown(const TMySearchRec& e) { return e.folder && !e.up ? e.longName + "/" : e.longName; }

struct ChooserList {
  int x1 = 1, y1 = 1, x2 = 1, y2 = 1;
  int top = 0;
  std::string prefix;
  std::vector<TMySearchRec> entries;
  int Rows() const { return y2 - y1 + 1; }
  int Width() const { return x2 - x1 + 1; }
  int Count() const { return static_cast<int>(entries.size()); }

  void Row(int index, uint8_t fg, bool pad) {
    const TMySearchRec& e = entries[static_cast<size_t>(index)];
    const int room = std::max(Width() - static_cast<int>(prefix.size()), 0);
    std::string name = Shown(e).substr(0, static_cast<size_t>(room));
    if (pad) name = Padded(name, room);
    PutText(x1, y1 + index - top, prefix + name, static_cast<uint8_t>(0x60 | fg));
  }
  uint8_t NormalColour(int index) const { return entries[static_cast<size_t>(index)].mark ? 2 : 15; }
  void Redraw() {
    for (int i = top; i < top + Rows() && i < Count(); ++i) Row(i, NormalColour(i), true);
  }
  // Scrolls so that the position (limited to the entries) is shown.
  void Show(int pos) {
    const int target = std::clamp(pos, 0, std::max(Count() - 1, 0));
    int t = top;
    if (target < t) t = target;
    if (target > t + Rows() - 1) t = target - Rows() + 1;
    if (t != top) {
      top = t;
      Redraw();
    }
  }
};

// Reads a search text by ear: nothing is shown.
bool ReadSearchText(std::string& text) {
  text.clear();
  for (;;) {
    const DialogKey k = ReadDialogKey();
    if (k.extended) {
      Beep();
    } else if (k.code == key::Backspace) {
      if (text.empty()) {
        Beep();
      } else {
        PlayRecorded("_DEL");
        SpeakChar(static_cast<uint8_t>(text.back()));
        text.pop_back();
      }
    } else if (k.code == key::Enter) {
      return true;
    } else if (k.code == key::Esc) {
      text.clear();
      Beep();
      Beep();
      return false;
    } else if ((k.code >= 32 && k.code <= 221) || k.code >= 224) {
      SpeakChar(k.code);
      text += static_cast<char>(k.code);
    }
  }
}

int Search(const ChooserList& list, int pos, bool contains) {
  const std::string& want = SearchText();
  if (!want.empty())
    for (int i = std::max(pos + 1, 0); i < list.Count(); ++i) {
      const std::string& name = list.entries[static_cast<size_t>(i)].sortKey;
      if (contains ? name.find(want) != std::string::npos : name.rfind(want, 0) == 0) {
        PlayRecorded("_ACHEI");
        return i;
      }
    }
  PlayRecorded("_NAOACH");
  return pos;
}

enum class Ending { None, Pass, Esc, Tab, Enter };

// Changes back to the starting folder on every way out (a failure to is
// ignored: there is nothing better to go to).
class BackToFolder {
 public:
  explicit BackToFolder(std::string folder) : folder_(std::move(folder)) {}
  ~BackToFolder() {
    if (!folder_.empty()) ChangeFolder(folder_);
  }
  BackToFolder(const BackToFolder&) = delete;
  BackToFolder& operator=(const BackToFolder&) = delete;

 private:
  std::string folder_;
};

// Lists open on their first real entry: ".." is there to go back, not to
// be heard first.
int FirstEntry(const std::vector<TMySearchRec>& entries) {
  return !entries.empty() && entries[0].up && entries.size() > 1 ? 1 : 0;
}

}  // namespace

bool ChooserMatch(std::string_view pattern, std::string_view name) { return MatchFrom(pattern, name); }

void ResetChooser() { SearchText().clear(); }

std::string ChooseFromFolder(int x1, int y1, int x2, int y2, std::string_view pathPattern) {
  const std::string start = CurrentFolder();
  const size_t cut = pathPattern.find_last_of("\\/:");
  const std::string folderPart(cut == std::string_view::npos ? std::string_view() : pathPattern.substr(0, cut + 1));
  const std::vector<std::string> patterns =
      SplitPatterns(cut == std::string_view::npos ? pathPattern : pathPattern.substr(cut + 1));
  std::string listed = start;
  const BackToFolder back(start);
  if (!folderPart.empty()) {
    const std::string mapped = MapPath(folderPart);
    listed = AbsolutePath(mapped);  // against the starting folder
    if (!ChangeFolder(mapped)) return {};
    while (listed.size() > 1 && listed.back() == '/') listed.pop_back();
  }
  bool readable = false;
  ChooserList list;
  list.x1 = std::max(x1, 1);
  list.y1 = std::max(y1, 1);
  list.x2 = std::min(x2, ScreenCols);
  list.y2 = std::min(y2, ScreenRows);
  list.entries = Collect(listed, patterns, readable);
  const bool anyFileOrFolder = std::any_of(list.entries.begin(), list.entries.end(),
                                           [](const TMySearchRec& e) { return !e.up; });
  if (!anyFileOrFolder || list.x1 > list.x2 || list.y1 > list.y2) return {};
  if (list.x2 == ScreenCols && list.y2 == ScreenRows) list.x2 = ScreenCols - 1;
  list.prefix = list.Rows() > 1 ? " " : "";
  WholeScreen whole;
  SavedRegion saved(list.x1, list.y1, list.x2, list.y2);
  list.Redraw();

  int pos = FirstEntry(list.entries);
  Ending ending = Ending::None;
  while (ending != Ending::Esc && ending != Ending::Tab && ending != Ending::Enter) {
    // A pass: the position is an entry again and is heard at once.
    if (pos < 0 || pos >= list.Count()) pos = 0;
    list.Show(pos);
    list.Redraw();
    ending = Ending::None;
    DialogKey k;
    bool firstStep = true;
    while (ending == Ending::None) {
      if (!firstStep) {
        while (SpeechBusy() && !KeyPressed()) PumpMessages();
        k = ReadDialogKey();
        if (pos >= 0 && pos < list.Count()) list.Row(pos, list.NormalColour(pos), false);
        const bool shift = (k.modifiers & kModShift) != 0;
        auto mark = [&](int i, uint8_t v) {
          if (i >= 0 && i < list.Count()) list.entries[static_cast<size_t>(i)].mark = v;
        };
        auto marked = [&](int i) { return i >= 0 && i < list.Count() && list.entries[static_cast<size_t>(i)].mark; };
        auto down = [&]() {
          if (shift) {
            if (!marked(pos) && pos >= 0 && pos < list.Count()) Beep();
            mark(pos, 1);
          }
          ++pos;
          if (shift) mark(pos, 1);
        };
        auto up = [&]() {
          if (shift) {
            if (marked(pos)) Click();
            mark(pos, 0);
          }
          --pos;
        };
        if (!k.extended) {
          switch (k.code) {
            case ' ': mark(pos, marked(pos) ? 0 : 1); break;
            case '+': mark(pos, 1); break;
            case '-': mark(pos, 0); break;
            case '*': for (auto& e : list.entries) e.mark = 1; list.Redraw(); break;
            case '/': for (auto& e : list.entries) e.mark = 0; list.Redraw(); break;
            case key::Esc: ending = Ending::Esc; break;
            case key::Tab: ending = Ending::Tab; break;
            case key::Enter: ending = Ending::Enter; break;
            default: ending = Ending::Pass;
          }
        } else {
          switch (k.code) {
            case key::Down: down(); break;
            case key::Up: up(); break;
            case key::PageDown: for (int i = 0; i < 10; ++i) down(); break;
            case key::PageUp: for (int i = 0; i < 10; ++i) up(); break;
            case key::End: case key::CtrlPageDown:
              if (shift) {
                for (int i = std::max(pos, 0); i < list.Count(); ++i) mark(i, 1);
                Beep();
                list.Redraw();
              }
              pos = list.Count() - 1;
              break;
            case key::Home: case key::CtrlPageUp:
              if (shift) {
                for (int i = 0; i <= std::min(pos, list.Count() - 1); ++i) mark(i, 0);
                Beep();
                list.Redraw();
              }
              pos = 0;
              break;
            case key::F5: {
              PlayRecorded("_BUSCAR");
              std::string text;
              SearchText().clear();
              if (ReadSearchText(text) && !text.empty()) {
                SearchText() = Folded(UpCaseAccented(text));
                pos = Search(list, pos, shift);
              }
              break;
            }
            case key::CtrlF5: pos = Search(list, pos, shift); break;
            case key::Right: case key::Left: break;
            default: ending = Ending::Pass;
          }
        }
        // Enter on a folder walks into it: a new list, heard from its top.
        if (ending == Ending::Enter && pos >= 0 && pos < list.Count() && list.entries[static_cast<size_t>(pos)].folder) {
          const TMySearchRec entry = list.entries[static_cast<size_t>(pos)];
          const std::string next = entry.up ? Parent(listed) : Joined(listed, entry.diskName);
          bool ok = false;
          std::vector<TMySearchRec> entries;
          if (ChangeFolder(next)) {
            entries = Collect(next, patterns, ok);
            if (!ok) ChangeFolder(listed);
          }
          if (!ok) {
            Beep();
            Speak(Utf8ToCp1252("Não foi possível abrir a pasta ") + entry.longName);
            ending = Ending::None;
          } else {
            saved.Restore();  // the new list may be shorter: the old rows go back first
            saved = SavedRegion(list.x1, list.y1, list.x2, list.y2);
            listed = next;
            list.entries = std::move(entries);
            list.top = 0;
            pos = FirstEntry(list.entries);
            const std::string real = CurrentFolder();
            if (!real.empty() && real != listed) Speak(Utf8ToCp1252("Atenção: esta pasta fica em ") + Utf8ToCp1252(real));
            ending = Ending::Pass;
            k = DialogKey();
          }
        }
      }
      firstStep = false;
      pos = std::clamp(pos, -1, list.Count());
      if (pos < 0 || pos >= list.Count()) {
        Beep();
        list.Show(pos);
        PutCursor(list.x2, list.y2);
        MagnifierShow("", 1);
      } else {
        list.Show(pos);
        if (ending == Ending::None) {
          const TMySearchRec& e = list.entries[static_cast<size_t>(pos)];
          MagnifierShow(e.longName, 1);
          list.Row(pos, 14, false);
          PutCursor(list.x1, list.y1 + pos - list.top);
          if (k.Is(key::Right) || k.Is(key::Left)) {
            Spell(e.longName);  // no short names here: both spell the name
          } else {
            if (e.mark) Beep();
            Speak(Spoken(e));
          }
        }
      }
    }
    MagnifierClear();
  }
  LastChooserKey = ending == Ending::Esc ? key::Esc : ending == Ending::Tab ? key::Tab : key::Enter;
  std::string result;
  if (ending == Ending::Tab) {
    result = "@TAB@";
  } else if (ending == Ending::Enter && pos >= 0 && pos < list.Count()) {
    const std::string& name = list.entries[static_cast<size_t>(pos)].longName;
    result = listed == start ? name : Utf8ToCp1252(Joined(listed, "")) + name;
  }
  saved.Restore();
  return result;
}

std::string AskFileName(int rows, int right, bool stayWithoutList) {
  if (right <= 0 || right > ScreenCols) right = ScreenCols;
  // What was typed before the list opened: a list left with Esc gives it
  // back to the line, so closing the list never costs the name or ends
  // the caller's question.
  std::string kept;
  for (;;) {
    std::string text = kept;
    const int x = WhereX(), y = WhereY();
    // The kept name comes back as an offered value: Enter takes it, the
    // cursor keys edit it, and typing replaces it after two clicks.
    const bool replace = ReplaceOnFirstKey;
    if (!kept.empty()) ReplaceOnFirstKey = true;
    const uint8_t code = EditLine(text, x, y, 255, true);
    ReplaceOnFirstKey = replace;
    LastChooserKey = code;
    kept.clear();
    if (code == key::Tab) continue;
    if (code == key::Esc) {
      MagnifierClear();
      return {};
    }
    if (code != key::Up && code != key::Down) return text;
    const std::string typed = text;
    const size_t b = text.find_first_not_of(" \t\r\n");
    text = b == std::string::npos ? std::string() : text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
    const bool linux = text.find('/') != std::string::npos;
    if (!text.empty() && DirectoryExists(MapPath(text)) && text.back() != '\\' && text.back() != '/' &&
        text.back() != ':')
      text += linux ? "/" : "\\";
    const size_t cut = text.find_last_of("\\/:");
    const std::string folderPart = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    if (text.empty() || text.back() == '\\' || text.back() == '/') text += "*.*";
    const int screenX = x + WindMin.x, screenY = y + WindMin.y;
    LastChooserKey = 0;
    const std::string chosen = ChooseFromFolder(screenX, screenY, right, screenY + rows - 1, text);
    GotoXY(x, y);
    if (chosen == "@TAB@") {
      Click();
      Click();
      continue;
    }
    if (chosen.empty() && LastChooserKey == key::Esc) {
      // Back on the line with the name as it was typed.
      kept = typed;
      Speak("Lista fechada");
      if (typed.find_first_not_of(" \t") != std::string::npos) Speak(typed);
      continue;
    }
    if (chosen.empty() && LastChooserKey == 0) {  // nothing to list: no list was shown
      if (stayWithoutList) {
        Beep();
        Speak("Nenhum arquivo para escolher");
        kept = typed;
        continue;
      }
      LastChooserKey = code;
    }
    if (chosen.find_first_of("\\/:") != std::string::npos) return chosen;
    return folderPart + chosen;
  }
}

}  // namespace zentril
