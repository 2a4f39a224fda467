// The one poll() loop of the program. Every source of events (standard
// input, the terminal's resize notices, later the audio device) registers
// its descriptor here; the console's waits (ReadKey, Delay, KeyPressed,
// PumpMessages) run it.
#pragma once

#include <functional>

namespace zentril {

using FdHandler = std::function<void(short revents)>;

// Registers a descriptor; the handler runs when poll() reports any of the
// events (or an error or hang-up). Returns an id for UnwatchFd.
int WatchFd(int fd, short events, FdHandler handler);
void UnwatchFd(int id);
// A disabled watch is left out of poll() (a reader holding unread input
// stops watching so that poll() does not report the same bytes forever).
void EnableWatch(int id, bool on);

// Waits at most timeoutMs (-1: until something is ready, 0: not at all) and
// runs the handlers of the ready descriptors. True when a handler ran.
// With nothing registered a positive or infinite wait returns at once.
bool RunEvents(int timeoutMs);

}  // namespace zentril
