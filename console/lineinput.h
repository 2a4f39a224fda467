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

extern bool EchoTyping;
extern bool ReplaceOnFirstKey;
extern int EditPos;

}  // namespace zentril
