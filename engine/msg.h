// Message texts. Sources are UTF-8; the interpreter works in Windows-1252,
// so every Portuguese literal passes through W() where it is used.
#pragma once

#include <string>
#include <string_view>

namespace zentril {

// A UTF-8 literal as the Windows-1252 text the interpreter shows and speaks.
std::string W(std::string_view utf8);

}  // namespace zentril
