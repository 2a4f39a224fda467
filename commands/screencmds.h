// The commands that work on the console screen (COR, FUNDO, CURSOR, TELA,
// TITULO, IMAGEM) and ESPERA, which waits a time or for a window title.
#pragma once

#include <string>

namespace zentril {

namespace cmd {
bool cor();
bool fundo();
bool cursor();
bool tela();
bool titulo();
bool imagem();
bool espera();
}  // namespace cmd

// Where ESPERA reads the title of the foreground window: the X11 desktop
// unless a test puts its own here. Without a display there is no foreground
// window, so a wait for a title runs its time out and leaves status 1.
using ForegroundTitleSource = std::string (*)();
void SetForegroundTitleSource(ForegroundTitleSource source);

}  // namespace zentril
