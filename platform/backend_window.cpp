// The console in a desktop window (SDL2, text by SDL2_ttf). The back end
// keeps the cells it last drew and draws only those that changed, from
// glyph masks made per character on first use, straight into the window's
// surface; only the changed rectangles go to the server. The picture shows behind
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
#include <bitset>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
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

// Coverage masks of the Windows-1252 glyphs for cells of w x h pixels,
// each glyph centred in its cell (squeezed when wider) and the font's line
// centred vertically. A glyph is made the first time it is drawn: at zoom
// 10 the whole set would take megabytes and seconds for a line that uses
// thirty letters. A mask keeps only the rows from the glyph's first inked
// one to its last; the cell's other rows are plain background.
class GlyphSet {
 public:
  struct Glyph {
    int top = 0;   // first cell row the mask covers
    int rows = 0;  // 0: no ink at all (blanks)
    std::vector<uint8_t> mask;  // rows x w
  };

  GlyphSet() = default;
  GlyphSet(TTF_Font* font, int cellW, int cellH) : w(cellW), h(cellH), font_(font) {
    fontTop_ = (h - TTF_FontHeight(font)) / 2;
    baseline = std::clamp(fontTop_ + TTF_FontAscent(font), 0, h - 1);
  }
  const Glyph& Get(uint8_t c) {
    if (!made_[c]) {
      glyphs_[c] = Make(c);
      made_[c] = true;
    }
    return glyphs_[c];
  }
  int w = 0;
  int h = 0;
  int baseline = 0;

 private:
  Glyph Make(uint8_t b) const;

  TTF_Font* font_ = nullptr;  // owned by the back end
  int fontTop_ = 0;
  std::array<Glyph, 256> glyphs_;
  std::bitset<256> made_;
};

GlyphSet::Glyph GlyphSet::Make(uint8_t b) const {
  Glyph g;
  if (b <= ' ' || !font_) return g;
  char32_t cp = Cp1252ToUnicode(b);
  if (cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) cp = U'?';
  if (cp == 0xA0) return g;  // no-break space
  const SDL_Color white{255, 255, 255, 255};
  SDL_Surface* raw = TTF_RenderGlyph32_Blended(font_, static_cast<Uint32>(cp), white);
  if (!raw) return g;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!s) return g;
  std::vector<uint8_t> full(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  SDL_LockSurface(s);
  const int sw = std::max(s->w, 1);
  const int left = sw <= w ? (w - sw) / 2 : 0;
  int first = h, last = -1;
  for (int y = 0; y < h; ++y) {
    const int sy = y - fontTop_;
    if (sy < 0 || sy >= s->h) continue;
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + sy * s->pitch);
    for (int x = 0; x < w; ++x) {
      const int sx = sw <= w ? x - left : x * sw / w;
      if (sx < 0 || sx >= s->w) continue;
      const auto a = static_cast<uint8_t>(row[sx] >> 24);
      full[static_cast<size_t>(y * w + x)] = a;
      if (a) {
        first = std::min(first, y);
        last = std::max(last, y);
      }
    }
  }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  if (last < first) return g;
  g.top = first;
  g.rows = last - first + 1;
  g.mask.assign(full.begin() + first * w, full.begin() + (last + 1) * w);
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

// The 256 shades between a foreground and a background by colour pair: a
// glyph is drawn by looking its coverage up instead of mixing each pixel.
// A screen uses a handful of pairs; the table is emptied if it ever grows
// past any real screen's.
class ShadeTables {
 public:
  const uint32_t* Get(uint32_t fg, uint32_t bg) {
    const uint64_t key = uint64_t{fg} << 32 | bg;
    if (last_ && key == lastKey_) return last_;
    auto it = tables_.find(key);
    if (it == tables_.end()) {
      if (tables_.size() >= 1024) tables_.clear();
      it = tables_.emplace(key, std::array<uint32_t, 256>{}).first;
      for (unsigned a = 0; a < 256; ++a) it->second[a] = Blend(fg, bg, a);
    }
    lastKey_ = key;
    last_ = it->second.data();
    return last_;
  }

 private:
  std::unordered_map<uint64_t, std::array<uint32_t, 256>> tables_;
  uint64_t lastKey_ = 0;
  const uint32_t* last_ = nullptr;
};

// Whole cells already drawn, by character and colour pair, so that a cell
// drawn before is a copy of rows. Bounded by memory: emptied when full.
class CellImages {
 public:
  void SetCellSize(int w, int h) {
    size_ = static_cast<size_t>(w) * static_cast<size_t>(h);
    limit_ = std::max<size_t>(64, kBytes / (size_ * sizeof(uint32_t)));
    images_.clear();
  }
  // The image of `c` in fg on bg; nullptr when it is not made yet.
  const uint32_t* Find(uint8_t c, uint32_t fg, uint32_t bg) const {
    const auto it = images_.find(Key(c, fg, bg));
    return it == images_.end() ? nullptr : it->second.data();
  }
  uint32_t* Add(uint8_t c, uint32_t fg, uint32_t bg) {
    if (images_.size() >= limit_) images_.clear();
    std::vector<uint32_t>& image = images_[Key(c, fg, bg)];
    image.assign(size_, 0);
    return image.data();
  }

 private:
  static constexpr size_t kBytes = size_t{8} << 20;
  static uint64_t Key(uint8_t c, uint32_t fg, uint32_t bg) {
    return uint64_t{c} << 48 | uint64_t{fg & 0xFFFFFF} << 24 | (bg & 0xFFFFFF);
  }
  size_t size_ = 0;
  size_t limit_ = 0;
  std::unordered_map<uint64_t, std::vector<uint32_t>> images_;
};

// Pixels of an XRGB8888 surface, row by row.
struct PixelTarget {
  uint8_t* pixels = nullptr;
  int pitch = 0;
  uint32_t* Row(int x, int y) const { return reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * pitch) + x; }
};

// Draws `glyph` of a w x h cell with its top-left corner at (px, py),
// rows from `maxY` on left out.
void PaintGlyph(const PixelTarget& t, int px, int py, int w, int h, int maxY, const GlyphSet::Glyph& glyph,
                const uint32_t* shade) {
  const uint32_t bg = shade[0];
  for (int yy = 0; yy < h && py + yy < maxY; ++yy) {
    uint32_t* out = t.Row(px, py + yy);
    const int my = yy - glyph.top;
    if (my < 0 || my >= glyph.rows) {
      std::fill(out, out + w, bg);
      continue;
    }
    const uint8_t* m = glyph.mask.data() + static_cast<size_t>(my) * static_cast<size_t>(w);
    for (int xx = 0; xx < w; ++xx) out[xx] = shade[m[xx]];
  }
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
  // Drawing works from what the console last handed over, so that a
  // window surface made anew (a resize) is drawn again without it.
  bool FetchSurface();
  void InvalidateAll();
  void InvalidateRows(int top, int count);
  void Draw(bool all);
  void DrawCell(int i);
  void DrawBandChar(int i);
  void DrawCaret();
  void AddRect(int x, int y, int w, int h);
  void Show(bool all);
  void Redraw();
  PixelTarget Target() const;
  bool EnsureBandGlyphs(int scale);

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
  int bandGlyphScale_ = 0;
  ShadeTables shades_;
  CellImages cellImages_;
  int canvasW_ = 0;  // pixels of the 80 x 25 cells
  int canvasH_ = 0;

  // Where the cells are drawn: straight into the window's surface when it
  // holds them in our pixel format, else into a canvas of our own whose
  // changed parts are copied to it.
  SDL_Surface* surface_ = nullptr;  // the window's, owned by SDL
  int surfaceW_ = 0;
  int surfaceH_ = 0;
  bool surfaceLost_ = true;
  bool direct_ = false;
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> canvas_{nullptr, SDL_FreeSurface};
  std::vector<SDL_Rect> rects_;  // drawn since the last Show

  // What the console asked for, and which cells the target holds as asked
  // (a cell under the band or the caret's old cell is stale).
  int cols_ = 0;
  int rows_ = 0;
  std::vector<uint8_t> chars_;
  std::vector<uint8_t> attrs_;
  std::vector<uint8_t> shownChars_;
  std::vector<uint8_t> shownAttrs_;
  std::vector<uint8_t> fresh_;  // 1: the cell is drawn as it stands

  bool fullRedraw_ = true;
  std::array<uint32_t, 16> shownColours_{};
  int shownBase_ = -1;
  std::array<uint32_t, 256> attrFg_{};
  std::array<uint32_t, 256> attrBg_{};
  uint32_t baseRgb_ = 0;

  bool caretWanted_ = false;
  bool caretOn_ = false;
  int cursorX_ = 0;
  int cursorY_ = 0;
  int caretX_ = -1;  // cell the caret was drawn on; -1 none
  int caretY_ = -1;

  // The magnifier band: what is asked and what is drawn.
  unsigned drawnSerial_ = 0;
  bool bandDrawn_ = false;
  bool bandCovered_ = false;
  bool bandShown_ = false;
  int bandRow_ = 0;
  int bandRows_ = 0;  // screen rows the band covers from its row
  int bandScale_ = 1;
  std::string bandText_;
  int bandCursor_ = -1;
  uint32_t bandLetter_ = 0;
  uint32_t bandBack_ = 0;
  uint32_t bandCursorRgb_ = 0;
  bool bandFresh_ = false;  // the target holds the band as below
  std::string drawnBandKey_;  // geometry and colours of the drawn band
  std::string drawnBandText_;
  int drawnBandCursor_ = -1;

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
  // The cells are drawn in memory and only changed rectangles go to the
  // server (shared memory on a local X server). SDL's other way, the
  // surface as a texture drawn by OpenGL, sends the whole window every
  // time and, without a graphics card, renders it in software: tens of
  // milliseconds a frame. The user's environment may still choose.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
  glyphs_ = GlyphSet(font_, cw, ch);
  cellImages_.SetCellSize(cw, ch);
  canvasW_ = cw * 80;
  canvasH_ = ch * 25;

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
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          surfaceLost_ = true;  // SDL makes the surface anew at the new size
          Redraw();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
          Redraw();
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

PixelTarget WindowBackend::Target() const {
  SDL_Surface* s = direct_ ? surface_ : canvas_.get();
  if (!s) return {};
  return {static_cast<uint8_t*>(s->pixels), s->pitch};
}

bool WindowBackend::FetchSurface() {
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) {
    surface_ = nullptr;
    return false;
  }
  if (!surfaceLost_ && s == surface_ && s->w == surfaceW_ && s->h == surfaceH_) return false;
  surfaceLost_ = false;
  surface_ = s;
  surfaceW_ = s->w;
  surfaceH_ = s->h;
  direct_ = s->format->format == SDL_PIXELFORMAT_XRGB8888 && s->w >= canvasW_ && s->h >= canvasH_ &&
            !SDL_MUSTLOCK(s);
  if (!direct_ && !canvas_)
    canvas_.reset(SDL_CreateRGBSurfaceWithFormat(0, canvasW_, canvasH_, 32, SDL_PIXELFORMAT_XRGB8888));
  // Beyond the cells (a maximised window) the window is black.
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  return true;
}

void WindowBackend::InvalidateAll() {
  std::fill(fresh_.begin(), fresh_.end(), 0);
  bandFresh_ = false;
  caretX_ = caretY_ = -1;
}

void WindowBackend::InvalidateRows(int top, int count) {
  const int from = std::clamp(top, 0, rows_);
  const int to = std::clamp(top + count, 0, rows_);
  std::fill(fresh_.begin() + from * cols_, fresh_.begin() + to * cols_, 0);
}

void WindowBackend::AddRect(int x, int y, int w, int h) {
  // A rectangle right below the last one joins it: what lies between is
  // up to date on the target anyway.
  if (!rects_.empty()) {
    SDL_Rect& last = rects_.back();
    if (last.y + last.h == y) {
      const int left = std::min(last.x, x);
      last.w = std::max(last.x + last.w, x + w) - left;
      last.x = left;
      last.h += h;
      return;
    }
  }
  rects_.push_back({x, y, w, h});
}

void WindowBackend::DrawCell(int i) {
  const uint8_t c = chars_[static_cast<size_t>(i)];
  const uint8_t a = attrs_[static_cast<size_t>(i)];
  shownChars_[static_cast<size_t>(i)] = c;
  shownAttrs_[static_cast<size_t>(i)] = a;
  fresh_[static_cast<size_t>(i)] = 1;
  const PixelTarget t = Target();
  const int w = glyphs_.w;
  const int h = glyphs_.h;
  const int px = (i % cols_) * w;
  const int py = (i / cols_) * h;
  // A blank on the screen's own background lets the picture show through.
  if (picture_ && (c == ' ' || c == 0) && attrBg_[a] == baseRgb_) {
    for (int yy = 0; yy < h; ++yy) {
      uint32_t* out = t.Row(px, py + yy);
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
  const uint32_t* image = cellImages_.Find(c, fg, bg);
  if (!image) {
    uint32_t* made = cellImages_.Add(c, fg, bg);
    const PixelTarget into{reinterpret_cast<uint8_t*>(made), w * static_cast<int>(sizeof(uint32_t))};
    PaintGlyph(into, 0, 0, w, h, h, glyphs_.Get(c), shades_.Get(fg, bg));
    image = made;
  }
  for (int yy = 0; yy < h; ++yy) std::copy(image + yy * w, image + (yy + 1) * w, t.Row(px, py + yy));
}

bool WindowBackend::EnsureBandGlyphs(int scale) {
  if (scale == bandGlyphScale_) return true;
  if (!bandFont_) bandFont_ = TTF_OpenFont(fontFile_.c_str(), fontSize_ * scale);
  if (!bandFont_) return false;
  TTF_SetFontSize(bandFont_, fontSize_ * scale);
  TTF_SetFontStyle(bandFont_, TTF_GetFontStyle(font_));
  bandGlyphs_ = GlyphSet(bandFont_, glyphs_.w * scale, glyphs_.h * scale);
  bandGlyphScale_ = scale;
  return true;
}

void WindowBackend::DrawBandChar(int i) {
  const uint8_t c = i < static_cast<int>(bandText_.size()) ? static_cast<uint8_t>(bandText_[static_cast<size_t>(i)]) : ' ';
  const uint32_t fg = i == bandCursor_ ? bandCursorRgb_ : bandLetter_;
  const int w = bandGlyphs_.w;
  PaintGlyph(Target(), i * w, bandRow_ * glyphs_.h, w, bandGlyphs_.h, canvasH_, bandGlyphs_.Get(c),
             shades_.Get(fg, bandBack_));
}

void WindowBackend::DrawCaret() {
  const size_t i = static_cast<size_t>(cursorY_ * cols_ + cursorX_);
  const uint32_t fg = attrFg_[attrs_[i]];
  const PixelTarget t = Target();
  const int y = cursorY_ * glyphs_.h + glyphs_.baseline;
  const int bottom = std::min(y + 2, (cursorY_ + 1) * glyphs_.h);
  for (int yy = y; yy < bottom; ++yy) std::fill(t.Row(cursorX_ * glyphs_.w, yy), t.Row(cursorX_ * glyphs_.w, yy) + glyphs_.w, fg);
  AddRect(cursorX_ * glyphs_.w, y, glyphs_.w, bottom - y);
  caretX_ = cursorX_;
  caretY_ = cursorY_;
}

// Draws what differs from the target's pixels (everything when `all`).
void WindowBackend::Draw(bool all) {
  if (!Target().pixels) return;
  if (all) InvalidateAll();
  SDL_Surface* locked = direct_ ? surface_ : canvas_.get();
  SDL_LockSurface(locked);
  const int bandTop = bandShown_ ? bandRow_ : rows_;
  const int bandEnd = bandShown_ ? bandRow_ + bandRows_ : rows_;
  // The caret leaves a cell it no longer stands on.
  const bool caretHere = caretOn_ && !(cursorY_ >= bandTop && cursorY_ < bandEnd);
  if (caretY_ >= 0 && (!caretHere || caretX_ != cursorX_ || caretY_ != cursorY_)) {
    fresh_[static_cast<size_t>(caretY_ * cols_ + caretX_)] = 0;
    caretX_ = caretY_ = -1;
  }
  bool caretCellDrawn = false;
  for (int y = 0; y < rows_; ++y) {
    if (y >= bandTop && y < bandEnd) {
      InvalidateRows(y, 1);  // under the band: drawn when it goes
      continue;
    }
    int first = cols_, last = -1;
    for (int x = 0; x < cols_; ++x) {
      const int i = y * cols_ + x;
      const auto u = static_cast<size_t>(i);
      if (fresh_[u] && shownChars_[u] == chars_[u] && shownAttrs_[u] == attrs_[u]) continue;
      DrawCell(i);
      first = std::min(first, x);
      last = x;
      if (x == cursorX_ && y == cursorY_) caretCellDrawn = true;
    }
    if (last >= first) AddRect(first * glyphs_.w, y * glyphs_.h, (last - first + 1) * glyphs_.w, glyphs_.h);
  }
  if (bandShown_) {
    const int w = bandGlyphs_.w;
    const int top = bandRow_ * glyphs_.h;
    const int h = std::min(bandGlyphs_.h, canvasH_ - top);
    const int count = canvasW_ / w;
    const std::string key = std::to_string(bandScale_) + " " + std::to_string(bandRow_) + " " +
                            std::to_string(bandLetter_) + " " + std::to_string(bandBack_) + " " +
                            std::to_string(bandCursorRgb_);
    if (!bandFresh_ || key != drawnBandKey_) {
      for (int i = 0; i < count; ++i) DrawBandChar(i);
      // The rest of the band's width, past the last whole character.
      const PixelTarget t = Target();
      for (int yy = top; yy < top + h; ++yy) std::fill(t.Row(count * w, yy), t.Row(canvasW_, yy), bandBack_);
      AddRect(0, top, canvasW_, h);
    } else {
      // Only the characters that changed, or went in or out of the cursor colour.
      int first = count, last = -1;
      for (int i = 0; i < count; ++i) {
        const auto u = static_cast<size_t>(i);
        const char now = u < bandText_.size() ? bandText_[u] : ' ';
        const char before = u < drawnBandText_.size() ? drawnBandText_[u] : ' ';
        if (now == before && (i == bandCursor_) == (i == drawnBandCursor_)) continue;
        DrawBandChar(i);
        first = std::min(first, i);
        last = i;
      }
      if (last >= first) AddRect(first * w, top, (last - first + 1) * w, h);
    }
    bandFresh_ = true;
    drawnBandKey_ = key;
    drawnBandText_ = bandText_;
    drawnBandCursor_ = bandCursor_;
  } else {
    bandFresh_ = false;
  }
  if (caretHere && (caretCellDrawn || caretX_ != cursorX_ || caretY_ != cursorY_)) DrawCaret();
  SDL_UnlockSurface(locked);
}

// Sends the drawn rectangles (or the whole window) to the screen.
void WindowBackend::Show(bool all) {
  if (!surface_ || (!all && rects_.empty())) {
    rects_.clear();
    return;
  }
  if (!direct_ && canvas_) {
    if (all) {
      rects_.assign(1, SDL_Rect{0, 0, canvasW_, canvasH_});
    }
    for (const SDL_Rect& r : rects_) {
      SDL_Rect from = r;
      SDL_Rect to = r;
      SDL_BlitSurface(canvas_.get(), &from, surface_, &to);
    }
  }
  if (all)
    SDL_UpdateWindowSurface(window_);
  else
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  rects_.clear();
}

// The window's pixels again after the server lost them or the surface changed.
void WindowBackend::Redraw() {
  if (!window_ || cols_ == 0) return;
  const bool fresh = FetchSurface();
  if (!surface_) return;
  if (fresh) Draw(true);
  Show(true);
}

void WindowBackend::Present(const ScreenView& v) {
  if (!window_ || v.cols <= 0 || v.rows <= 0 || v.rows > 32 || v.cols * glyphs_.w > canvasW_ ||
      v.rows * glyphs_.h > canvasH_)
    return;
  bool all = FetchSurface();
  if (!surface_) return;
  if (v.cols != cols_ || v.rows != rows_) {
    cols_ = v.cols;
    rows_ = v.rows;
    const size_t n = static_cast<size_t>(cols_ * rows_);
    chars_.assign(n, 0);
    attrs_.assign(n, 0);
    shownChars_.assign(n, 0);
    shownAttrs_.assign(n, 0);
    fresh_.assign(n, 0);
    all = true;
  }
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
    all = true;
    fullRedraw_ = false;
  }
  const size_t n = static_cast<size_t>(cols_ * rows_);
  std::copy(v.chars, v.chars + n, chars_.begin());
  std::copy(v.attrs, v.attrs + n, attrs_.begin());
  cursorX_ = std::clamp(v.cursorX, 0, cols_ - 1);
  cursorY_ = std::clamp(v.cursorY, 0, rows_ - 1);
  caretOn_ = caretWanted_;

  // A band show stays until the console repaints the whole screen after it.
  const uint32_t allRows = v.rows >= 32 ? ~0u : (1u << v.rows) - 1;
  const BandView& band = v.band;
  if (band.visible && bandDrawn_ && band.serial == drawnSerial_ && (v.dirtyRows & allRows) == allRows)
    bandCovered_ = true;
  if (band.serial != drawnSerial_ || !band.visible) bandCovered_ = false;
  const int scale = std::clamp(band.scale, 1, 10);
  const bool shown =
      band.visible && !bandCovered_ && band.row >= 0 && band.row < v.rows && EnsureBandGlyphs(scale);
  const int newRows = shown ? std::min(v.rows - band.row, scale) : 0;
  // Rows a band no longer covers show the cells again.
  if (bandShown_ && (!shown || band.row != bandRow_ || newRows != bandRows_)) {
    InvalidateRows(bandRow_, bandRows_);
    bandFresh_ = false;
  }
  bandShown_ = shown;
  if (shown) {
    bandRow_ = band.row;
    bandRows_ = newRows;
    bandScale_ = scale;
    bandText_.assign(band.text);
    bandCursor_ = band.cursorAt;
    const CellRgb letter = LegibleColours(band.letter, band.background, band.background);
    const CellRgb cursor = LegibleColours(band.cursor, band.background, band.background);
    bandLetter_ = letter.fg;
    bandCursorRgb_ = cursor.fg;
    bandBack_ = band.background;
    bandDrawn_ = true;
    drawnSerial_ = band.serial;
  } else if (!band.visible) {
    bandDrawn_ = false;
  }
  Draw(all);
  Show(all);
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
