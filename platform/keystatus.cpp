/*
 * Forwards the free keyboard functions to the installed KeySource, falling back to NoKeys, whose
 * waits only sleep and run the event loop.
 */
#include "platform/keystatus.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/eventloop.h"

namespace zentril {
namespace {

// Before a console exists: no keys, and time still passes.
class NoKeys final : public KeySource {
 public:
  bool KeyQueued() override { return false; }
  bool KeyPressed() override {
    RunEvents(0);
    return false;
  }
  void PumpMessages() override { RunEvents(0); }
  void Delay(int milliseconds) override {
    // The clamp keeps the sleep within the 0 to 65535 ms range that KeySource::Delay promises.
    SleepMs(std::clamp(milliseconds, 0, 65535));
    RunEvents(0);
  }
  void DiscardTypeAhead() override {}
};

NoKeys noKeys;
KeySource* current = &noKeys;

}  // namespace

// nullptr restores the keyless default, so current is never null.
void UseKeySource(KeySource* source) { current = source ? source : &noKeys; }

bool KeyQueued() { return current->KeyQueued(); }
bool KeyPressed() { return current->KeyPressed(); }
void PumpMessages() { current->PumpMessages(); }
void Delay(int milliseconds) { current->Delay(milliseconds); }
void DiscardTypeAhead() { current->DiscardTypeAhead(); }

}  // namespace zentril
