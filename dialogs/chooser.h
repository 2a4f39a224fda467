// The file chooser: ChooseFromFolder lists a folder's subfolders (first)
// and the files that match one or more wildcard patterns, in a window of
// the screen, each name spoken as it is reached; Enter on a folder walks
// into it, Enter on a file chooses it. AskFileName is a file-name prompt
// on top of it: Up or Down opens the list for what was typed so far.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zentril {

// The key that ended the last AskFileName line or the last list: 27 Esc,
// 9 Tab, 13 Enter, or the key code that ended the line edit.
extern uint8_t LastChooserKey;

// `pathPattern`: an optional folder part (up to the last "\", "/" or ":")
// followed by patterns separated by "|". Returns the chosen file (with the
// folder walked to in front when that is not the current folder), "@TAB@"
// when the list was left with Tab, or empty. The screen under the window
// and the current folder are put back on every way out.
std::string ChooseFromFolder(int x1, int y1, int x2, int y2, std::string_view pathPattern);

// Edits a name at the cursor; the list window is `rows` rows high from the
// edited line down and reaches screen column `right` (0: the screen's right
// edge). Esc on the line gives empty with LastChooserKey 27; Esc in the
// list only closes it: the line comes back with what was typed. When there
// is nothing to list, the folder part typed is the answer, or, with
// `stayWithoutList`, that is said and the line comes back as it was.
std::string AskFileName(int rows, int right = 0, bool stayWithoutList = false);

// Forgets the kept search text, as at program start.
void ResetChooser();

// Windows wildcard match ignoring case and accents: "*" any run, "?" one
// character, and a final ".*" also matches a name without a dot.
bool ChooserMatch(std::string_view pattern, std::string_view name);

}  // namespace zentril
