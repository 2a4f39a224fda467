// The commands that drive other programs on the desktop: DIGITA, ACIONA,
// CLICA, MOUSE (and RATO), TRANSFERE, JANELA, CAPTURA and EXECUTA.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zentril {

namespace cmd {
bool digita();
bool aciona();
bool clica();
bool mouse();
bool transfere();
bool janela();
bool captura();
bool executa();
}  // namespace cmd

// Reads the text of the field that has the focus in the program in front,
// through the accessibility bus, in Windows-1252; nothing when no
// accessible field says. CAPTURA FOCO and CAMPO ask it first and fall back
// to selecting the field's text with keys and reading the clipboard. The
// accessibility monitor's reader unless another is set (tests set theirs).
using FocusedTextReader = std::function<std::optional<std::string>()>;
void SetFocusedTextReader(FocusedTextReader reader);

// JANELA's title pattern (upper case) against a title (upper case): a
// leading "*" asks for the title to begin with the rest, a trailing "*" to
// end with it, else to contain it; the first occurrence decides.
bool WindowTitleMatches(std::string_view title, std::string_view pattern);

}  // namespace zentril
