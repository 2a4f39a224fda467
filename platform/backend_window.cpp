// The console in a desktop window (SDL2, text by SDL2_ttf). Every cell is
// drawn into a canvas of our own from glyph masks made once per font size,
// then the changed rows are copied to the window. The picture shows behind
// the cells that hold nothing (a blank on the screen's own background), the
// magnifier band is drawn over the top rows until the console repaints the
// whole screen, and the caret is a bar on the cursor cell's base line.
//
// Key downs and ups go to the console as key events named by the codes of
// platform/keycodes.h, the same table the terminal's decoder uses: editing
// and function keys by their extended codes, Alt with a letter or digit by
// its scan code, printable keys by the Windows-1252 byte of the text they
// type (so dead keys and AltGr work as on any desktop). A release names
// the key as its down did. The window's X connection is watched by the
// event loop like any descriptor.
#include <SDL.h>
#include <SDL_ttf.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/console_backend.h"
#include "platform/eventloop.h"
#include "platform/text.h"

namespace zentril {

int WindowConnectionFd(SDL_Window* window);  // window_xfd.cpp

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts";
constexpr const char* kFallbackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kFallbackBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
constexpr int kPollMsWithoutFd = 10;  // a video driver without a descriptor is polled

std::string Squeeze(std::string_view name) {
  std::string out;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The font file for a face name (or the file itself); bold asks for the
// face's bold file first. Empty when none is installed.
std::string FindFontFile(const std::string& face, bool bold) {
  std::error_code ec;
  const std::string lower = Squeeze(face);
  if ((face.find('/') != std::string::npos) && std::filesystem::is_regular_file(face, ec)) return face;
  // The face the shipped settings name is not on a Linux desktop; its
  // nearest Debian relative stands in without a word.
  if (lower == "lucidaconsole") return bold ? kFallbackBoldFont : kFallbackFont;
  const std::string wanted = bold ? lower + "bold" : lower;
  std::string plain;
  for (auto it = std::filesystem::recursive_directory_iterator(kFontFolder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const auto& path = it->path();
    const std::string ext = Squeeze(path.extension().string());
    if (ext != "ttf" && ext != "otf") continue;
    const std::string stem = Squeeze(path.stem().string());
    if (stem == wanted) return path.string();
    if (stem == lower && plain.empty()) plain = path.string();
  }
  return plain;
}

// The glyphs of the 256 Windows-1252 bytes as coverage masks of one cell
// size (w x h), and where the base line lies.
struct GlyphSet {
  int w = 0;
  int h = 0;
  int baseline = 0;
  std::vector<uint8_t> masks;  // 256 x h x w
  const uint8_t* Mask(uint8_t c) const { return masks.data() + static_cast<size_t>(c) * static_cast<size_t>(w * h); }
};

// Builds the glyph set of `font` for cells of w x h pixels: each glyph
// centred in its cell (squeezed when wider), the font's line centred
// vertically.
GlyphSet MakeGlyphs(TTF_Font* font, int w, int h) {
  GlyphSet g;
  g.w = w;
  g.h = h;
  g.masks.assign(static_cast<size_t>(256 * w * h), 0);
  const int top = (h - TTF_FontHeight(font)) / 2;
  g.baseline = std::clamp(top + TTF_FontAscent(font), 0, h - 1);
  const SDL_Color white{255, 255, 255, 255};
  for (int b = 33; b < 256; ++b) {
    char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(b));
    if (cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) cp = U'?';
    if (cp == 0xA0) continue;  // no-break space
    SDL_Surface* raw = TTF_RenderGlyph32_Blended(font, static_cast<Uint32>(cp), white);
    if (!raw) continue;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!s) continue;
    SDL_LockSurface(s);
    const int sw = std::max(s->w, 1);
    const int left = sw <= w ? (w - sw) / 2 : 0;
    uint8_t* mask = g.masks.data() + static_cast<size_t>(b) * static_cast<size_t>(w * h);
    for (int y = 0; y < h; ++y) {
      const int sy = y - top;
      if (sy < 0 || sy >= s->h) continue;
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + sy * s->pitch);
      for (int x = 0; x < w; ++x) {
        const int sx = sw <= w ? x - left : x * sw / w;
        if (sx < 0 || sx >= s->w) continue;
        mask[y * w + x] = static_cast<uint8_t>(row[sx] >> 24);
      }
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
  }
  return g;
}

uint32_t Blend(uint32_t fg, uint32_t bg, unsigned a) {
  if (a == 0) return bg;
  if (a == 255) return fg;
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const unsigned f = (fg >> shift) & 0xFF;
    const unsigned b = (bg >> shift) & 0xFF;
    out |= ((b * (255 - a) + f * a + 127) / 255) << shift;
  }
  return out;
}

// The 256 shades between a background and a foreground, kept for the
// last pair asked: neighbouring cells mostly share their colours, so a
// glyph is drawn by looking its coverage up instead of mixing each pixel.
const uint32_t* Shades(uint32_t fg, uint32_t bg) {
  static uint32_t lastFg = 1, lastBg = 1;  // no 0xRRGGBB colour has these both
  static std::array<uint32_t, 256> shades{};
  if (fg != lastFg || bg != lastBg) {
    for (unsigned a = 0; a < 256; ++a) shades[a] = Blend(fg, bg, a);
    lastFg = fg;
    lastBg = bg;
  }
  return shades.data();
}

uint8_t Modifiers(Uint16 mod) {
  uint8_t m = 0;
  if (mod & KMOD_SHIFT) m |= kModShift;
  if (mod & KMOD_CTRL) m |= kModCtrl;
  if (mod & KMOD_LALT) m |= kModAlt;  // the right Alt is AltGr: it types characters
  return m;
}

// The plain extended code of an editing or function key; 0 for others.
uint8_t ExtendedPlainCode(SDL_Keycode k) {
  switch (k) {
    case SDLK_F1: return key::F1;
    case SDLK_F2: return key::F2;
    case SDLK_F3: return key::F3;
    case SDLK_F4: return key::F4;
    case SDLK_F5: return key::F5;
    case SDLK_F6: return key::F6;
    case SDLK_F7: return key::F7;
    case SDLK_F8: return key::F8;
    case SDLK_F9: return key::F9;
    case SDLK_F10: return key::F10;
    case SDLK_F11: return key::F11;
    case SDLK_F12: return key::F12;
    case SDLK_HOME: return key::Home;
    case SDLK_UP: return key::Up;
    case SDLK_PAGEUP: return key::PageUp;
    case SDLK_LEFT: return key::Left;
    case SDLK_RIGHT: return key::Right;
    case SDLK_END: return key::End;
    case SDLK_DOWN: return key::Down;
    case SDLK_PAGEDOWN: return key::PageDown;
    case SDLK_INSERT: return key::Insert;
    case SDLK_DELETE: return key::Delete;
    default: return 0;
  }
}

class WindowBackend;

// The key events the window delivers, as the console takes them.
class WindowKeyEvents final : public KeyEventSource {
 public:
  explicit WindowKeyEvents(WindowBackend* owner) : owner_(owner) {}
  ~WindowKeyEvents() override;
  bool Ended() const override { return closed_ && pending_.empty(); }
  void Deliver(const KeyEvent& e) { pending_.push_back(e); }
  void Close() { closed_ = true; }
  void Forget() { owner_ = nullptr; }

 private:
  WindowBackend* owner_;
  bool closed_ = false;
};

class WindowBackend final : public ConsoleBackend {
 public:
  WindowBackend() = default;
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Opens the window; false (with `note`) when there is no display.
  bool Open(const WindowOptions& o, std::string& note);

  std::unique_ptr<KeyEventSource> OpenKeyEvents() override {
    auto events = std::make_unique<WindowKeyEvents>(this);
    events_ = events.get();
    return events;
  }
  bool TypeAhead() const override { return true; }
  bool ReportsKeyUps() const override { return true; }
  void Present(const ScreenView& v) override;
  void SetCaret(bool visible) override { caretWanted_ = visible; }
  void SetTitle(std::string_view title) override {
    if (window_) SDL_SetWindowTitle(window_, Cp1252ToUtf8(title).c_str());
  }
  void SetPicture(const Picture* picture, int x, int y) override {
    picture_ = picture;
    pictureX_ = x;
    pictureY_ = y;
    fullRedraw_ = true;
  }
  void ShowWindow(bool visible) override {
    if (!window_) return;
    if (visible) {
      SDL_RestoreWindow(window_);
      SDL_RaiseWindow(window_);
    } else {
      SDL_MinimizeWindow(window_);
    }
  }
  void Restore() override;

  // Event loop side.
  int PrepareWait(std::vector<SourceFd>& fds);
  bool DispatchEvents();
  void EventsGone() { events_ = nullptr; }

 private:
  void HandleEvent(const SDL_Event& ev);
  void KeyDown(const SDL_KeyboardEvent& k);
  void KeyUp(const SDL_KeyboardEvent& k);
  void Text(const char* utf8);
  void Deliver(const KeyEvent& e) {
    if (events_) events_->Deliver(e);
  }
  void Click(const KeyEvent& e) {
    KeyEvent m = e;
    m.mouse = true;
    Deliver(m);
  }
  void DrawRow(const ScreenView& v, int y);
  void DrawCell(const ScreenView& v, int x, int y);
  void DrawBand(const BandView& b);
  void DrawCaret(const ScreenView& v);
  bool EnsureBandGlyphs(int scale);
  void ShowRows(int top, int bottom);  // copies canvas rows [top, bottom) of pixels to the window
  void ShowAll() { ShowRows(0, canvasH_); }
  uint32_t* Pixel(int x, int y) { return canvas_.data() + static_cast<size_t>(y) * static_cast<size_t>(canvasW_) + x; }

  SDL_Window* window_ = nullptr;
  bool sdlStarted_ = false;
  bool ttfStarted_ = false;
  TTF_Font* font_ = nullptr;
  TTF_Font* bandFont_ = nullptr;
  std::string fontFile_;
  int fontSize_ = 0;
  int xFd_ = -1;
  int sourceId_ = -1;
  WindowKeyEvents* events_ = nullptr;

  GlyphSet glyphs_;
  GlyphSet bandGlyphs_;
  int bandScale_ = 0;
  int canvasW_ = 0;
  int canvasH_ = 0;
  std::vector<uint32_t> canvas_;  // 0xRRGGBB

  bool fullRedraw_ = true;
  std::array<uint32_t, 16> shownColours_{};
  int shownBase_ = -1;
  std::array<uint32_t, 256> attrFg_{};
  std::array<uint32_t, 256> attrBg_{};
  uint32_t baseRgb_ = 0;

  bool caretWanted_ = false;
  int caretX_ = -1;  // cell the caret was drawn on; -1 none
  int caretY_ = -1;

  unsigned drawnSerial_ = 0;
  bool bandDrawn_ = false;
  bool bandCovered_ = false;
  int bandRows_ = 0;  // screen rows the drawn band covers, from its row
  int bandRow_ = 0;
  std::string shownBandKey_;

  const Picture* picture_ = nullptr;
  int pictureX_ = 0;
  int pictureY_ = 0;

  // The key event each held key sent, by scan code, for its release; a
  // printable key waits for its text.
  std::map<int, KeyEvent> held_;
  int awaitingText_ = -1;  // scan code whose down waits for its text
  uint8_t awaitingMods_ = 0;
  bool skipText_ = false;  // the text that follows a key already sent
};

// Serves the window's events in the event loop's rounds.
class WindowSource final : public EventSource {
 public:
  explicit WindowSource(WindowBackend* owner) : owner_(owner) {}
  int Prepare(std::vector<SourceFd>& fds) override { return owner_->PrepareWait(fds); }
  bool Dispatch(const std::vector<SourceFd>&) override { return owner_->DispatchEvents(); }

 private:
  WindowBackend* owner_;
};

WindowKeyEvents::~WindowKeyEvents() {
  if (owner_) owner_->EventsGone();
}

bool WindowBackend::Open(const WindowOptions& o, std::string& note) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) {
    note = "Sem tela gráfica: o console fica no terminal.";
    return false;
  }
  // The program keeps its own signal handling and the screen saver.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    note = "A janela do console não abriu; o console fica no terminal.";
    return false;
  }
  sdlStarted_ = true;
  if (TTF_Init() != 0) {
    note = "A janela do console não abriu; o console fica no terminal.";
    return false;
  }
  ttfStarted_ = true;

  const bool bold = o.weight >= 600;
  fontFile_ = FindFontFile(o.font, bold);
  if (fontFile_.empty()) {
    note = "Fonte \"" + Cp1252ToUtf8(o.font) + "\" não encontrada; usando DejaVu Sans Mono.";
    fontFile_ = bold ? kFallbackBoldFont : kFallbackFont;
  }
  SDL_Rect work{0, 0, 1024, 734};
  SDL_GetDisplayUsableBounds(0, &work);
  const int cw = std::clamp(o.charWidth > 0 ? o.charWidth : static_cast<int>(std::lround(work.w * 13.0 / 1024)), 4, 200);
  const int ch = std::clamp(o.charHeight > 0 ? o.charHeight : static_cast<int>(std::lround(work.h * 28.0 / 734)), 6, 300);
  font_ = TTF_OpenFont(fontFile_.c_str(), ch);
  if (!font_ && fontFile_ != kFallbackFont) {
    note = "Fonte \"" + Cp1252ToUtf8(o.font) + "\" ilegível; usando DejaVu Sans Mono.";
    fontFile_ = kFallbackFont;
    font_ = TTF_OpenFont(fontFile_.c_str(), ch);
  }
  if (!font_) {
    note = "A fonte do console não abriu; o console fica no terminal.";
    return false;
  }
  // The font's line should fill the cell's height.
  fontSize_ = std::max(4, ch * ch / std::max(1, TTF_FontLineSkip(font_)));
  TTF_SetFontSize(font_, fontSize_);
  if (bold && fontFile_.find("Bold") == std::string::npos) TTF_SetFontStyle(font_, TTF_STYLE_BOLD);
  glyphs_ = MakeGlyphs(font_, cw, ch);
  canvasW_ = cw * 80;
  canvasH_ = ch * 25;
  canvas_.assign(static_cast<size_t>(canvasW_) * static_cast<size_t>(canvasH_), 0);

  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (o.maximized) flags |= SDL_WINDOW_MAXIMIZED;
  window_ = SDL_CreateWindow(Cp1252ToUtf8(o.title).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             canvasW_, canvasH_, flags);
  if (!window_) {
    note = "A janela do console não abriu; o console fica no terminal.";
    return false;
  }
  SDL_StartTextInput();
  xFd_ = WindowConnectionFd(window_);
  sourceId_ = AddSource(std::make_shared<WindowSource>(this));
  return true;
}

WindowBackend::~WindowBackend() {
  if (events_) events_->Forget();
  if (sourceId_ >= 0) RemoveSource(sourceId_);
  if (bandFont_) TTF_CloseFont(bandFont_);
  if (font_) TTF_CloseFont(font_);
  if (window_) SDL_DestroyWindow(window_);
  if (ttfStarted_) TTF_Quit();
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowBackend::Restore() {
  // The window stays up until the back end goes; the caret goes now.
  caretWanted_ = false;
}

int WindowBackend::PrepareWait(std::vector<SourceFd>& fds) {
  SDL_PumpEvents();  // what Xlib already read is not on the descriptor any more
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return 0;
  if (xFd_ < 0) return kPollMsWithoutFd;
  fds.push_back({xFd_, POLLIN, 0});
  return -1;
}

bool WindowBackend::DispatchEvents() {
  bool did = false;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    HandleEvent(ev);
    did = true;
  }
  return did;
}

void WindowBackend::HandleEvent(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_KEYDOWN:
      KeyDown(ev.key);
      break;
    case SDL_KEYUP:
      KeyUp(ev.key);
      break;
    case SDL_TEXTINPUT:
      Text(ev.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (ev.button.button == SDL_BUTTON_LEFT) Click(KeyEvent::Char(key::Enter));
      if (ev.button.button == SDL_BUTTON_RIGHT) Click(KeyEvent::Char(key::Esc));
      if (ev.button.button == SDL_BUTTON_MIDDLE) Click(KeyEvent::Extended(key::F9));
      break;
    case SDL_MOUSEWHEEL: {
      const int y = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
      if (y < 0) Click(KeyEvent::Extended(key::Down));  // turned towards the user
      if (y > 0) Click(KeyEvent::Extended(key::Up));
      break;
    }
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          Deliver(KeyEvent::Focus(true));
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          Deliver(KeyEvent::Focus(false));
          // Keys held when the focus went will send no release: let them go.
          for (const auto& [scancode, e] : held_) Deliver(e.Released());
          held_.clear();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          ShowAll();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          if (events_) events_->Close();
          break;
        default:
          break;
      }
      break;
    case SDL_QUIT:
      if (events_) events_->Close();
      break;
    default:
      break;
  }
}

void WindowBackend::KeyDown(const SDL_KeyboardEvent& k) {
  const SDL_Keycode sym = k.keysym.sym;
  const uint8_t mods = Modifiers(k.keysym.mod);
  const int scancode = k.keysym.scancode;
  KeyEvent e;
  bool known = true;
  if (const uint8_t plain = ExtendedPlainCode(sym)) {
    e = KeyEvent::Extended(ExtendedKeyCode(plain, mods), mods);
  } else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
    e = KeyEvent::Char((mods & kModCtrl) ? key::CtrlEnter : key::Enter, mods);
  } else if (sym == SDLK_BACKSPACE) {
    e = KeyEvent::Char((mods & kModCtrl) ? key::CtrlBackspace : key::Backspace, mods);
  } else if (sym == SDLK_TAB) {
    e = (mods & kModShift) ? KeyEvent::Extended(key::ShiftTab, mods) : KeyEvent::Char(key::Tab, mods);
  } else if (sym == SDLK_ESCAPE) {
    e = KeyEvent::Char(key::Esc, mods);
  } else if (sym >= 0 && sym < 128 && (mods & kModAlt) && !(mods & kModCtrl) &&
             (AltLetterCode(static_cast<char>(sym)) || AltDigitCode(static_cast<char>(sym)))) {
    const char c = static_cast<char>(sym);
    e = KeyEvent::Extended(AltLetterCode(c) ? AltLetterCode(c) : AltDigitCode(c), mods);
  } else if (sym >= 0 && sym < 128 && (mods & kModCtrl) && std::isalpha(sym)) {
    e = KeyEvent::Char(key::Ctrl(static_cast<char>(sym)), mods);
  } else {
    known = false;
  }
  if (known) {
    held_[scancode] = e;
    Deliver(e);
    skipText_ = true;  // Alt+X also types an "x": the key said it all
    return;
  }
  // A printable key: its character comes with the text it types.
  skipText_ = false;
  awaitingText_ = scancode;
  awaitingMods_ = mods;
}

void WindowBackend::Text(const char* utf8) {
  if (skipText_) {
    skipText_ = false;
    return;
  }
  const std::string bytes = Utf8ToCp1252(utf8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<uint8_t>(bytes[i]);
    if (c < 32) continue;
    const KeyEvent e = KeyEvent::Char(c, static_cast<uint8_t>(awaitingMods_ & kModShift));
    if (i == 0 && awaitingText_ >= 0) {
      // A repeat sends the same character again; its release comes once.
      held_[awaitingText_] = e;
      awaitingText_ = -1;
    }
    Deliver(e);
    // Text typed without a key of its own (an input method) goes up at once.
    if (i > 0) Deliver(e.Released());
  }
}

void WindowBackend::KeyUp(const SDL_KeyboardEvent& k) {
  const auto it = held_.find(k.keysym.scancode);
  if (it == held_.end()) return;
  KeyEvent up = it->second.Released();
  up.modifiers = Modifiers(k.keysym.mod);
  held_.erase(it);
  Deliver(up);
}

void WindowBackend::DrawCell(const ScreenView& v, int x, int y) {
  const size_t i = static_cast<size_t>(y * v.cols + x);
  const uint8_t c = v.chars[i];
  const uint8_t a = v.attrs[i];
  const int w = glyphs_.w;
  const int h = glyphs_.h;
  const int px = x * w;
  const int py = y * h;
  // A blank on the screen's own background lets the picture show through.
  if (picture_ && (c == ' ' || c == 0) && attrBg_[a] == baseRgb_) {
    for (int yy = 0; yy < h; ++yy) {
      uint32_t* out = Pixel(px, py + yy);
      const int sy = py + yy - pictureY_;
      for (int xx = 0; xx < w; ++xx) {
        const int sx = px + xx - pictureX_;
        const bool inside = sy >= 0 && sy < picture_->height && sx >= 0 && sx < picture_->width;
        out[xx] = inside ? picture_->At(sx, sy) : baseRgb_;
      }
    }
    return;
  }
  const uint32_t fg = attrFg_[a];
  const uint32_t bg = attrBg_[a];
  const uint8_t* mask = glyphs_.Mask(c);
  const uint32_t* shade = Shades(fg, bg);
  for (int yy = 0; yy < h; ++yy) {
    uint32_t* out = Pixel(px, py + yy);
    const uint8_t* m = mask + yy * w;
    for (int xx = 0; xx < w; ++xx) out[xx] = shade[m[xx]];
  }
}

void WindowBackend::DrawRow(const ScreenView& v, int y) {
  for (int x = 0; x < v.cols; ++x) DrawCell(v, x, y);
}

bool WindowBackend::EnsureBandGlyphs(int scale) {
  if (scale == bandScale_) return true;
  if (!bandFont_) bandFont_ = TTF_OpenFont(fontFile_.c_str(), fontSize_ * scale);
  if (!bandFont_) return false;
  TTF_SetFontSize(bandFont_, fontSize_ * scale);
  TTF_SetFontStyle(bandFont_, TTF_GetFontStyle(font_));
  bandGlyphs_ = MakeGlyphs(bandFont_, glyphs_.w * scale, glyphs_.h * scale);
  bandScale_ = scale;
  return true;
}

void WindowBackend::DrawBand(const BandView& b) {
  const int scale = std::clamp(b.scale, 1, 10);
  if (!EnsureBandGlyphs(scale)) return;
  const int w = bandGlyphs_.w;
  const int h = bandGlyphs_.h;
  const int top = b.row * glyphs_.h;
  const int count = canvasW_ / w;
  const uint32_t bg = b.background;
  const CellRgb letter = LegibleColours(b.letter, bg, bg);
  const CellRgb cursor = LegibleColours(b.cursor, bg, bg);
  for (int i = 0; i < count; ++i) {
    const uint8_t c = i < static_cast<int>(b.text.size()) ? static_cast<uint8_t>(b.text[static_cast<size_t>(i)]) : ' ';
    const uint32_t fg = i == b.cursorAt ? cursor.fg : letter.fg;
    const uint8_t* mask = bandGlyphs_.Mask(c);
    const uint32_t* shade = Shades(fg, bg);
    for (int yy = 0; yy < h && top + yy < canvasH_; ++yy) {
      uint32_t* out = Pixel(i * w, top + yy);
      const uint8_t* m = mask + yy * w;
      for (int xx = 0; xx < w; ++xx) out[xx] = shade[m[xx]];
    }
  }
  // The rest of the band's width, past the last whole character.
  for (int yy = 0; yy < h && top + yy < canvasH_; ++yy) std::fill(Pixel(count * w, top + yy), Pixel(0, top + yy) + canvasW_, bg);
}

void WindowBackend::DrawCaret(const ScreenView& v) {
  const size_t i = static_cast<size_t>(v.cursorY * v.cols + v.cursorX);
  const uint32_t fg = attrFg_[v.attrs[i]];
  const int y = v.cursorY * glyphs_.h + glyphs_.baseline;
  for (int yy = y; yy < std::min(y + 2, (v.cursorY + 1) * glyphs_.h); ++yy)
    std::fill(Pixel(v.cursorX * glyphs_.w, yy), Pixel(v.cursorX * glyphs_.w, yy) + glyphs_.w, fg);
}

void WindowBackend::ShowRows(int top, int bottom) {
  if (!window_ || top >= bottom) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormatFrom(canvas_.data(), canvasW_, canvasH_, 32, canvasW_ * 4,
                                                           SDL_PIXELFORMAT_XRGB8888);
  if (!canvas) return;
  SDL_Rect rect{0, top, canvasW_, bottom - top};
  if (top == 0 && bottom == canvasH_) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_Rect to = rect;
  SDL_BlitSurface(canvas, &rect, surface, &to);
  SDL_FreeSurface(canvas);
  if (top == 0 && bottom == canvasH_)
    SDL_UpdateWindowSurface(window_);
  else
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
}

void WindowBackend::Present(const ScreenView& v) {
  if (!window_ || v.cols * glyphs_.w > canvasW_ || v.rows * glyphs_.h > canvasH_) return;
  if (fullRedraw_ || !std::equal(shownColours_.begin(), shownColours_.end(), v.colours) ||
      shownBase_ != v.baseBackground) {
    std::copy(v.colours, v.colours + 16, shownColours_.begin());
    shownBase_ = v.baseBackground;
    baseRgb_ = v.colours[v.baseBackground & 0x0F];
    for (int a = 0; a < 256; ++a) {
      const CellRgb c = LegibleColours(v.colours[a & 0x0F], v.colours[a >> 4], baseRgb_);
      attrFg_[static_cast<size_t>(a)] = c.fg;
      attrBg_[static_cast<size_t>(a)] = c.bg;
    }
    fullRedraw_ = true;
  }
  const uint32_t allRows = v.rows >= 32 ? ~0u : (1u << v.rows) - 1;
  uint32_t rows = fullRedraw_ ? allRows : (v.dirtyRows & allRows);

  // A band show stays until the console repaints the whole screen after it.
  const BandView& band = v.band;
  if (band.visible && bandDrawn_ && band.serial == drawnSerial_ && (v.dirtyRows & allRows) == allRows)
    bandCovered_ = true;
  if (band.serial != drawnSerial_ || !band.visible) bandCovered_ = false;
  const bool bandShown = band.visible && !bandCovered_ && band.row >= 0 && band.row < v.rows;
  std::string bandKey;
  if (bandShown)
    bandKey = std::to_string(band.scale) + " " + std::to_string(band.row) + " " + std::to_string(band.cursorAt) +
              " " + std::to_string(band.letter) + " " + std::to_string(band.background) + " " +
              std::to_string(band.cursor) + "|" + std::string(band.text);
  const bool bandChanged = bandKey != shownBandKey_;
  // Rows a band no longer covers show the cells again.
  if (bandChanged && bandRows_ > 0)
    for (int y = bandRow_; y < std::min(v.rows, bandRow_ + bandRows_); ++y) rows |= 1u << y;
  // The caret's old cell loses it.
  const bool caretOn = caretWanted_;
  if (caretY_ >= 0 && (!caretOn || caretX_ != v.cursorX || caretY_ != v.cursorY)) rows |= 1u << caretY_;
  if (caretOn && (caretX_ != v.cursorX || caretY_ != v.cursorY)) rows |= 1u << v.cursorY;

  int newBandRows = 0;
  if (bandShown) newBandRows = std::min(v.rows - band.row, std::clamp(band.scale, 1, 10));
  const uint32_t bandMask = newBandRows > 0 ? (((1u << newBandRows) - 1) << band.row) : 0;

  int top = v.rows;
  int bottom = -1;
  for (int y = 0; y < v.rows; ++y)
    if (rows & (1u << y)) {
      DrawRow(v, y);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  if (bandShown && (bandChanged || (rows & bandMask))) {
    DrawBand(band);
    top = std::min(top, band.row);
    bottom = std::max(bottom, band.row + newBandRows - 1);
  }
  shownBandKey_ = bandKey;
  bandRow_ = band.row;
  bandRows_ = newBandRows;
  if (bandShown) {
    bandDrawn_ = true;
    drawnSerial_ = band.serial;
  } else if (!band.visible) {
    bandDrawn_ = false;
  }
  caretX_ = caretY_ = -1;
  if (caretOn && !(bandMask & (1u << v.cursorY))) {
    DrawCaret(v);
    caretX_ = v.cursorX;
    caretY_ = v.cursorY;
  }
  if (fullRedraw_) {
    ShowAll();
  } else if (bottom >= top) {
    ShowRows(top * glyphs_.h, (bottom + 1) * glyphs_.h);
  }
  fullRedraw_ = false;
}

}  // namespace

std::unique_ptr<ConsoleBackend> MakeWindowBackend(const WindowOptions& options, std::string& note) {
  note.clear();
  auto backend = std::make_unique<WindowBackend>();
  const bool open = backend->Open(options, note);
  note = Utf8ToCp1252(note);  // written here in UTF-8, told in the program's code page
  if (!open) return nullptr;
  return backend;
}

}  // namespace zentril
