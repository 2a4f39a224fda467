// The accessibility event monitor under MSAA: focus and window events of
// the other programs of the desktop, and the accessible object at a point,
// read through AT-SPI2 (libatspi) into name, role, state, value and place.
//
// libatspi is not thread-safe and its D-Bus calls block, so it lives on a
// thread of its own with a GLib main context of its own; the main thread
// hands it jobs and waits for each through the installed AccessWaiter
// (by default the event loop alone), never longer than the time limit of
// AccessCallLimitMs, so a bus or an application that does not answer costs
// a bounded wait and a message, never a hang. The event queue is touched on
// that thread only.
//
// Texts come out in Windows-1252, as everywhere inside the interpreter.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zentril {

// Results of the last reading of an object.
struct AccReading {
  std::string name;
  std::string roleText;
  int32_t roleCode = 0;
  std::string state;
  std::string value;
  int32_t left = 0, top = 0, width = 0, height = 0;
};

enum class AccStatus : uint8_t {
  Done,       // the operation ran (its own result says what it found)
  NoBus,      // no session bus or accessibility bus to reach
  NoAnswer,   // the bus or an application did not answer in time
};

// The role number and text of an AT-SPI role (the values of AtspiRole);
// code 0 and an empty text for a role with no counterpart.
struct AccRole {
  int32_t code;
  std::string text;  // Windows-1252
};
AccRole AccRoleOf(int atspiRole);
// "marcado" for a ticked object, "indisponível" for an unavailable one (that
// one wins), else empty.
std::string AccStateText(bool ticked, bool unavailable);

// Called while a result is awaited, with the longest it may take (ms); it
// runs the event loop (and may throw, to give the wait up).
using AccessWaiter = std::function<void(int sliceMs)>;
// An empty waiter goes back to the default (RunEvents alone).
void SetAccessWaiter(AccessWaiter waiter);

// The longest one operation is awaited (the bus's own call limit is kept
// below it).
constexpr int AccessCallLimitMs = 3000;

// Starts listening for focus and window events (on) or stops and empties
// the queue (off). Off never needs the bus.
AccStatus AccMonitor(bool on);
bool AccMonitoring();
// Takes the next queued event and reads its object into AccLast(); found is
// false (and AccLast() unchanged) when nothing was queued.
AccStatus AccNextEvent(bool& found);
// Reads the object at screen point (x, y) into AccLast() (cleared when
// there is none); found says whether there was one.
AccStatus AccObjectAtPoint(int32_t x, int32_t y, bool& found);
const AccReading& AccLast();
// Clears the results (program start).
void AccReset();

// The text of the focused field of the active window when the application
// exposes it through the bus (at most maxChars characters); an empty text
// for a password field; nothing when no bus, no focused text field or no
// answer in time, so that the caller can fall back to the keys and the
// clipboard.
std::optional<std::string> focusedFieldText(size_t maxChars = 255);

}  // namespace zentril
