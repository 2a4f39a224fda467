// The descriptor of the window's X connection, kept apart because the X
// headers define names (FocusIn, None, Bool) that clash with ours.
#include <SDL.h>
#include <SDL_syswm.h>

namespace zentril {

int WindowConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    return ConnectionNumber(info.info.x11.display);
#else
  (void)window;
#endif
  return -1;
}

}  // namespace zentril
