// The talking line editor: edits one field on a console row and returns the
// key that ended the editing (13 Enter, 27 Esc, 9 Tab, 10 Ctrl+Enter, 2
// Ctrl+B, or an extended key code it does not handle itself).
#pragma once

#include <cstdint>
#include <string>

namespace zentril {

uint8_t EditField(std::string& text, int x, int y, int maxLength, int width, bool editable);
uint8_t EditLine(std::string& text, int x, int y, int maxLength, bool editable);
uint8_t ReadLine(std::string& text);

// Which of the keys that end an edit the caller acts on. The editor answers
// any other with a beep and goes on with the text, the cursor and the row
// as they were, so a key the caller has no use for never costs typed text.
using EndKeyFilter = bool (*)(uint8_t code);
uint8_t EditLineEndingOn(std::string& text, int x, int y, int maxLength, bool editable, EndKeyFilter ends);

extern bool EchoTyping;
extern bool ReplaceOnFirstKey;
extern int EditPos;

}  // namespace zentril
