// The one poll() loop of the program, run on the main thread by every wait
// (ReadKey, Delay, KeyPressed, PumpMessages, the wave player's naps). Three
// kinds of things hang on it:
//   - watches: a descriptor and the events wanted of it (standard input,
//     the terminal's resize notices, a socket, another thread's wake-up);
//   - timers: a handler due after some milliseconds, once or repeating;
//   - sources: a library with a loop of its own that must be serviced in
//     a prepare / wait / dispatch cycle (see EventSource).
// One round of RunEvents prepares the sources, polls every enabled watch
// and every source's descriptors for no longer than the caller allows and
// the next timer or source needs, then runs the ready watches' handlers in
// the order they were added, then dispatches the sources, then runs the
// due timers, earliest first (those due together in the order added).
//
// Any handler may add, change or remove watches, timers and sources,
// itself included: what it removes does not run later in the same round,
// what it adds runs from the next round on. Time comes from platform/clock,
// so a test's fake clock makes every wait and timer instant.
//
// Only the main thread touches the loop. Another thread reaches it through
// a descriptor of its own (an eventfd the loop watches); platform/inbox
// does that for functions handed over from other threads.
//
// Layer: platform/ is the bottom. It includes nothing of ours and is the
// only folder (with services/, when that comes) that includes system
// headers; each concern (files, paths, clock, child processes, back ends,
// audio, X11) has a small interface here that the layers above call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zentril {

using FdHandler = std::function<void(short revents)>;

// Registers a descriptor; the handler runs when poll() reports any of the
// events (or an error or hang-up). Returns an id for UnwatchFd.
int WatchFd(int fd, short events, FdHandler handler);
void UnwatchFd(int id);
// The events wanted from the next round on (a library asking for POLLOUT
// only while it has something to write).
void ModifyWatch(int id, short events);
// A disabled watch is left out of poll() (a reader holding unread input
// stops watching so that poll() does not report the same bytes forever).
void EnableWatch(int id, bool on);

using TimerHandler = std::function<void()>;

// Runs `handler` once ms milliseconds from now (0: in the next round), or
// every ms milliseconds with `repeat`. A repeating timer that fell behind
// runs once and is due again a whole period later: missed runs are not
// made up. Returns an id for CancelTimer (watch, timer and source ids come
// from one count, and come round again only after two billion).
int AddTimer(int64_t ms, TimerHandler handler, bool repeat = false);
// Nothing happens for an id that already ran out or was cancelled.
void CancelTimer(int id);

// One descriptor of a source's round.
struct SourceFd {
  int fd;
  short events;
  short revents;  // filled in by the wait
};

// A library that keeps its own state of what to wait for, serviced by the
// loop each round:
//   Prepare  before the wait: appends this round's descriptors to `fds`
//            and returns the longest the wait may last, in ms (-1: no
//            limit of its own, 0: it has work already, do not block);
//   Dispatch after every wait, timed out or not, with the same descriptors
//            and their revents: does the work; true when it did any.
// Every Prepare is followed by one Dispatch (unless the source was removed
// meanwhile); a round nested in a handler in between leaves the source out.
//
// Libraries fit it like this:
//   - GLib's main context (AT-SPI2): Prepare calls g_main_context_prepare
//     and g_main_context_query and turns the GPollFDs into SourceFds;
//     Dispatch copies the revents back and calls g_main_context_check and
//     g_main_context_dispatch.
//   - libdbus: its watches map to WatchFd / ModifyWatch / EnableWatch and
//     its timeouts to AddTimer; a source returns 0 from Prepare while the
//     connection's dispatch status says data remains, and Dispatch calls
//     dbus_connection_dispatch.
//   - a client with one socket (speech-dispatcher): WatchFd, with
//     ModifyWatch to add POLLOUT while requests wait to be written.
//   - a client with a thread of its own: hand results over through an
//     Inbox (platform/inbox.h).
class EventSource {
 public:
  virtual ~EventSource() = default;
  virtual int Prepare(std::vector<SourceFd>& fds) = 0;
  virtual bool Dispatch(const std::vector<SourceFd>& fds) = 0;
};

// The loop shares the source's ownership until RemoveSource.
int AddSource(std::shared_ptr<EventSource> source);
void RemoveSource(int id);

// Waits at most timeoutMs (-1: until something is ready, 0: not at all) and
// runs what is ready. True when a handler ran (a watch's or a timer's, or a
// source's Dispatch that did work); false after a time-out or a signal.
// With nothing to wait on (no enabled watch, no timer, no source with a
// descriptor or a time limit) a positive or infinite wait returns at once.
bool RunEvents(int timeoutMs);

}  // namespace zentril
