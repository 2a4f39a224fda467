// The paragraph editor: edits a list of text lines inside a box of the
// console, each paragraph wrapped over several rows, every row spoken as
// the cursor reaches it and a click on continuation and empty rows, so the
// structure is heard as well as seen. Interactive mode edits its script
// buffer with it (F9).
#pragma once

#include <string>
#include <vector>

namespace zentril {

// Runs until the user confirms the end (Esc, then S). On return `text`
// holds one string per paragraph; the box's cells, the text attribute and
// the line editor's first-key mode are as they were, the text window is
// the whole screen and the cursor is at (left, top). `joinLines` first
// joins the lines into paragraphs (an empty line or one that begins with a
// blank starts a new one); `framed` paints a band around the box and edits
// inside it. A box partly off the screen is clipped; one with no room
// left for the text is refused with a spoken message. Also when a read
// throws (the input ending under a test), `text` holds what was edited.
void EditParagraphs(std::vector<std::string>& text, bool joinLines, bool framed, int left, int top, int width,
                    int height);

}  // namespace zentril
