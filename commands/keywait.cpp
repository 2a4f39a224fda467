#include "commands/keywait.h"

#include <algorithm>
#include <string>

#include "console/crt.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/keycodes.h"

namespace zentril {

NetWait keyboardWait(int fd, short events, int timeoutMs) {
  bool ready = false;
  const int id = WatchFd(fd, events, [&ready](short) { ready = true; });
  struct Unwatch {
    int id;
    ~Unwatch() { UnwatchFd(id); }
  } unwatch{id};
  const int64_t start = MonotonicMs();
  RunEvents(0);  // a descriptor ready already is never given up for a key typed ahead
  for (;;) {
    if (ready) return NetWait::Ready;
    // Esc gives this wait up even behind keys typed ahead (a key that only
    // stopped speech, say); those stay queued for the next read. Ctrl+F12
    // is looked for after it.
    if (KeyPressed() && TakeQueuedKey(key::Esc)) return NetWait::Cancelled;
    if (TakeInterruptKey())
      throw ScriptException(W("Execução interrompida na linha ") + std::to_string(script(curScript).curLine));
    int slice = 50;  // keys are looked at between slices
    if (timeoutMs >= 0) {
      const int64_t left = timeoutMs - (MonotonicMs() - start);
      if (left <= 0) return NetWait::TimedOut;
      slice = static_cast<int>(std::min<int64_t>(left, slice));
    }
    RunEvents(slice);
  }
}

}  // namespace zentril
