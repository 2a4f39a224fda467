/*
 * Turns UTF-8 message literals into the Windows-1252 text the interpreter uses.
 */
#include "engine/msg.h"

#include "platform/text.h"

namespace zentril {

std::string W(std::string_view utf8) { return Utf8ToCp1252(utf8); }

}  // namespace zentril
