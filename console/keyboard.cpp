// Input side of the console: moving the back end's key events into the key
// queue, the waits (ReadKey, Delay) and the polls (KeyPressed,
// PumpMessages, TakeInterruptKey). Every wait runs the one event loop of
// platform/.
//
// Events are taken strictly in order. The console's own keys come first,
// then the key event hook (a key up goes no further), then the queue. An
// event leaves the back end's list before the hook runs, and a key down
// leaves it only when the queue has room for it, so the hook sees each
// event once even when the hook itself waits and pumps input.
#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>
#include <utility>

#include "console/console_state.h"
#include "console/crt.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/keystatus.h"

namespace zentril {
namespace {

constexpr int64_t kActivationClickMs = 150;
constexpr int64_t kInterruptLookMs = 5;

int64_t NowMs() { return MonotonicMs(); }

// Runs the event loop once, waiting at most timeoutMs (-1: until input),
// and lets the input deliver what it held back (an escape sequence whose
// rest did not come in time).
void PumpInputOnce(int timeoutMs) {
  KeyEventSource* in = Console().input.get();
  if (!in) return;
  in->UpdateWatch();
  int t = timeoutMs;
  const int due = in->MsUntilDue();
  if (due >= 0 && (t < 0 || due < t)) t = due;
  RunEvents(t);
  in->ResolveDue();
}

bool IsCtrlF12(const KeyEvent& e) { return e.IsKeyDown() && e.IsExtended(key::CtrlF12) && !(e.modifiers & kModAlt); }

// Keys the console itself handles (`e` is no key up); true when `e` was one
// of them.
bool HandleConsoleKey(ConsoleState& c, const KeyEvent& e) {
  if (e.kind == KeyEvent::Kind::FocusIn) {
    c.focusGainedMs = NowMs();
    return true;
  }
  if (e.kind == KeyEvent::Kind::FocusOut) {
    c.focusGainedMs = -1;
    return true;
  }
  if (e.mouse && c.focusGainedMs >= 0) {
    const bool activation = NowMs() - c.focusGainedMs <= kActivationClickMs;
    c.focusGainedMs = -1;
    if (activation) return true;
  }
  if (e.extended && (e.modifiers & (kModCtrl | kModAlt)) == (kModCtrl | kModAlt)) {
    if (e.code == key::CtrlF12) {  // Ctrl+Alt+F12
      SetBrailleMode(0);
      return true;
    }
    if (e.code == key::CtrlF11) {  // Ctrl+Alt+F11: 1 and 2 alternate
      SetBrailleMode(c.braille.Mode() % 2 + 1);
      return true;
    }
  }
  return false;
}

// Shows a keyboard event to the hook; true when the hook took it.
bool OfferToHook(const ConsoleState& c, const KeyEvent& e) {
  if (!c.keyHook || e.kind != KeyEvent::Kind::Key || e.mouse) return false;
  const KeyEventHook hook = c.keyHook;  // the hook may replace itself
  return hook(e);
}

void (*inputEndHandler)() = nullptr;

[[noreturn]] void CloseAtEndOfInput() {
  // A test harness may take over (it throws to get its run back).
  if (inputEndHandler) inputEndHandler();
  if (ExitStatus() == 0) SetExitStatus(2);
  DoneConsole();
}

}  // namespace

void ConsoleTransferInput(bool programAsked) {
  ConsoleState& c = Console();
  if (!c.input) return;
  auto& pending = c.input->Pending();
  const bool typeAhead = c.backend->TypeAhead();
  // Chords need releases: only a back end that reports them has them.
  const bool chords = c.braille.Mode() != 0 && c.backend->ReportsKeyUps();
  while (!pending.empty()) {
    const KeyEvent e = pending.front();
    if (e.kind == KeyEvent::Kind::Key && !e.down) {  // takes no room, so never waits
      pending.pop_front();
      if (chords) {
        const BrailleKeyboard::Up up = c.braille.KeyUp(e);
        if (up.character && c.queue.HasRoom(false)) c.queue.Push(*up.character, 0);
        if (up.handled) continue;
      }
      OfferToHook(c, e);
      continue;
    }
    if (!typeAhead && (!programAsked || !c.queue.Empty())) break;
    if (HandleConsoleKey(c, e)) {
      pending.pop_front();
      continue;
    }
    if (chords && (c.braille.KeyDown(e) || c.braille.Swallows(e))) {
      pending.pop_front();  // a dot, or a letter taken as one
      continue;
    }
    if (!c.queue.HasRoom(e.extended)) break;  // the queue is full: the key waits its turn
    pending.pop_front();
    if (OfferToHook(c, e)) continue;
    if (e.extended)
      c.queue.PushExtended(e.code, e.modifiers);
    else
      c.queue.Push(e.code, e.modifiers);
  }
  c.input->UpdateWatch();
}

void ConsolePumpMessages() {
  InitConsole();
  PumpInputOnce(0);
  ConsoleTransferInput(false);
  ConsoleRefresh();
}

bool ConsoleKeyPressed() {
  InitConsole();
  PumpInputOnce(0);
  ConsoleTransferInput(true);
  ConsoleRefresh();
  return !Console().queue.Empty();
}

bool ConsoleKeyQueued() { return !Console().queue.Empty(); }

void WaitForKey() {
  InitConsole();
  ConsoleState& c = Console();
  ConsoleTransferInput(true);
  if (c.queue.Empty()) {
    c.backend->SetCaret(true);
    while (true) {
      ConsoleTransferInput(true);
      if (!c.queue.Empty()) break;
      if (c.input->Ended()) CloseAtEndOfInput();
      ConsoleRefresh();
      ConsoleSayNotices();
      PumpInputOnce(-1);
    }
    c.backend->SetCaret(false);
  }
}

uint8_t ReadKey() {
  WaitForKey();
  ConsoleState& c = Console();
  return c.queue.Pop(&c.lastKeyMods);
}

std::pair<uint8_t, uint8_t> PeekKeys() { return Console().queue.Peek(); }

bool TakeQueuedKey(uint8_t key) {
  ConsoleState& c = Console();
  if (c.queue.Take(key)) return true;
  if (!c.input) return false;
  // Without type-ahead, keys typed while others wait stay with the input
  // until the queue is empty; the key may be among them.
  auto& pending = c.input->Pending();
  for (auto it = pending.begin(); it != pending.end(); ++it)
    if (it->IsKeyDown() && !it->extended && it->code == key) {
      pending.erase(it);
      c.input->UpdateWatch();
      return true;
    }
  return false;
}

void PushKey(uint8_t key) {
  InitConsole();
  Console().queue.Push(key, 0);
}

void PushExtendedKey(uint8_t code, uint8_t modifiers) {
  InitConsole();
  Console().queue.PushExtended(code, modifiers);
}

uint8_t LastKeyModifiers() { return Console().lastKeyMods; }

void ConsoleDiscardTypeAhead() {
  InitConsole();
  ConsoleState& c = Console();
  if (c.backend->TypeAhead()) {
    PumpInputOnce(0);
    // Dropped keys still pass the hook, so that no key is left held there.
    std::deque<KeyEvent> dropped;
    dropped.swap(c.input->Pending());
    for (const KeyEvent& e : dropped) OfferToHook(c, e);
    c.input->UpdateWatch();
  }
  c.queue.Clear();
}

void SetBrailleMode(int mode) {
  ConsoleState& c = Console();
  const bool wasOn = c.braille.Mode() != 0;
  c.braille.SetMode(mode);
  CancelTimer(c.brailleToneTimer);
  c.brailleToneTimer = -1;
  std::vector<int> tones;
  if (c.braille.Mode() == 0) {
    if (wasOn) tones = {100};
  } else {
    tones = {800, c.braille.Mode() == 1 ? 1600 : 400};
  }
  if (tones.empty()) return;
  constexpr int kToneMs = 200;
  Sound(tones[0]);
  c.brailleToneTimer = AddTimer(kToneMs, [tones] {
    ConsoleState& cs = Console();
    if (tones.size() < 2) {
      NoSound();
      cs.brailleToneTimer = -1;
      return;
    }
    Sound(tones[1]);
    cs.brailleToneTimer = AddTimer(kToneMs, [] {
      NoSound();
      Console().brailleToneTimer = -1;
    });
  });
}

void SetInputEndHandler(void (*handler)()) { inputEndHandler = handler; }

void SetKeyEventHook(KeyEventHook hook) { Console().keyHook = std::move(hook); }

bool InputEnded() {
  const ConsoleState& c = Console();
  return c.input && c.input->Ended();
}

bool TakeInterruptKey() {
  ConsoleState& c = Console();
  if (!c.created || c.finished) return false;
  static int64_t lastLook = 0;
  const int64_t now = NowMs();
  if (now - lastLook >= kInterruptLookMs) {
    lastLook = now;
    PumpInputOnce(0);
    if (c.backend->TypeAhead()) ConsoleTransferInput(false);
    ConsoleRefresh();  // a resized terminal is redrawn while a script runs
    // Ctrl+F12 behind keys that wait for room in the queue still counts.
    auto& pending = c.input->Pending();
    for (auto it = pending.begin(); it != pending.end(); ++it)
      if (IsCtrlF12(*it)) {
        pending.erase(it);
        c.input->UpdateWatch();
        return true;
      }
  }
  return !c.queue.Empty() && c.queue.TakeExtended(key::CtrlF12);
}

void ConsoleDelay(int milliseconds) {
  InitConsole();
  ConsoleRefresh();
  SleepMs(std::clamp(milliseconds, 0, 65535));
  ConsolePumpMessages();
}

namespace {

// The console as the key source of the layers below it.
class ConsoleKeys final : public KeySource {
 public:
  bool KeyQueued() override { return ConsoleKeyQueued(); }
  bool KeyPressed() override { return ConsoleKeyPressed(); }
  void PumpMessages() override { ConsolePumpMessages(); }
  void Delay(int milliseconds) override { ConsoleDelay(milliseconds); }
  void DiscardTypeAhead() override { ConsoleDiscardTypeAhead(); }
};

}  // namespace

void UseConsoleKeys() {
  static ConsoleKeys keys;
  UseKeySource(&keys);
}

std::string ReadConsoleLine() {
  constexpr size_t kMaxLine = 126;
  std::string line;
  {
    TranscriptPause pause;
    while (true) {
      const uint8_t k = ReadKey();
      if (k == 0) {
        ReadKey();  // an extended key: both bytes are dropped
        continue;
      }
      if (k == key::Enter) break;
      if (k == key::Backspace) {
        if (!line.empty()) {
          line.pop_back();
          WriteChar(8);
        }
        continue;
      }
      if (k < 32 || k == key::CtrlBackspace || line.size() >= kMaxLine) continue;
      line += static_cast<char>(k);
      WriteChar(k);
    }
    WriteBuf("\r\n");
  }
  TranscriptWrite(line + "\n");
  return line;
}

}  // namespace zentril
