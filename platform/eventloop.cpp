// Watches, timers and sources live in three small vectors looked up by id:
// handlers may change any of them while a round runs, so a round keeps only
// ids and finds each entry again before calling it. Handlers are shared
// pointers, so the one running stays alive when it removes itself, and a
// nested round (a handler that waits) is safe.
#include "platform/eventloop.h"

#include <poll.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/clock.h"

namespace zentril {
namespace {

struct Watch {
  int id;
  int fd;
  short events;
  bool enabled;
  std::shared_ptr<FdHandler> handler;
};

struct Timer {
  int id;
  uint64_t seq;  // creation order; unlike ids it never wraps
  int64_t due;
  int64_t period;
  bool repeat;
  std::shared_ptr<TimerHandler> handler;
};

struct Source {
  int id;
  std::shared_ptr<EventSource> source;
  bool busy = false;  // between its Prepare and the end of its Dispatch
};

// At namespace scope with constant initialisation, so that they outlive
// whatever unregisters at exit.
std::vector<Watch> watches;
std::vector<Timer> timers;
std::vector<Source> sources;
int nextId = 1;
uint64_t nextSeq = 0;

template <typename T>
T* Find(std::vector<T>& list, int id) {
  for (T& item : list)
    if (item.id == id) return &item;
  return nullptr;
}

// Ids wrap after two billion; one still in use is never handed out again.
int NewId() {
  for (;;) {
    const int id = nextId;
    nextId = nextId == INT_MAX ? 1 : nextId + 1;
    if (!Find(watches, id) && !Find(timers, id) && !Find(sources, id)) return id;
  }
}

template <typename T>
void Erase(std::vector<T>& list, int id) {
  auto it = std::find_if(list.begin(), list.end(), [id](const T& item) { return item.id == id; });
  if (it != list.end()) list.erase(it);
}

int ClampMs(int64_t ms) { return static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX)); }

// A source prepared for this round and where its descriptors sit in the
// round's pollfd array.
struct Prepared {
  int id;
  std::shared_ptr<EventSource> source;
  std::vector<SourceFd> fds;
  size_t first;
};

// What one round waited on. Its end frees its sources for later rounds,
// even when a handler throws (test harnesses do).
struct Round {
  Round() = default;
  Round(const Round&) = delete;
  Round& operator=(const Round&) = delete;
  ~Round() {
    for (const Prepared& p : prepared)
      if (Source* s = Find(sources, p.id)) s->busy = false;
  }

  std::vector<pollfd> fds;
  std::vector<int> watchIds;  // parallel to the first fds
  std::vector<Prepared> prepared;
  int sourceLimit = -1;  // the shortest wait a source asked for
};

void PrepareSources(Round& round) {
  std::vector<int> ids;
  for (const Source& s : sources)
    if (!s.busy) ids.push_back(s.id);
  for (const int id : ids) {
    Source* s = Find(sources, id);
    if (!s) continue;  // removed by an earlier source's Prepare
    s->busy = true;
    round.prepared.push_back({id, s->source, {}, 0});
    Prepared& p = round.prepared.back();
    const int limit = p.source->Prepare(p.fds);
    if (limit >= 0 && (round.sourceLimit < 0 || limit < round.sourceLimit)) round.sourceLimit = limit;
  }
}

void CollectFds(Round& round) {
  for (const Watch& w : watches) {
    if (!w.enabled) continue;
    round.fds.push_back({w.fd, w.events, 0});
    round.watchIds.push_back(w.id);
  }
  for (Prepared& p : round.prepared) {
    p.first = round.fds.size();
    for (const SourceFd& f : p.fds) round.fds.push_back({f.fd, f.events, 0});
  }
}

bool RunReadyWatches(const Round& round) {
  bool ran = false;
  for (size_t i = 0; i < round.watchIds.size(); ++i) {
    if (round.fds[i].revents == 0) continue;
    // Skip watches removed by an earlier handler of this round.
    const Watch* w = Find(watches, round.watchIds[i]);
    if (!w) continue;
    const std::shared_ptr<FdHandler> handler = w->handler;
    (*handler)(round.fds[i].revents);
    ran = true;
  }
  return ran;
}

bool DispatchSources(Round& round) {
  bool ran = false;
  for (Prepared& p : round.prepared) {
    for (size_t i = 0; i < p.fds.size(); ++i) p.fds[i].revents = round.fds[p.first + i].revents;
    if (!Find(sources, p.id)) continue;  // removed meanwhile
    ran = p.source->Dispatch(p.fds) || ran;
  }
  return ran;
}

// Runs the timers due now that existed before the round began (created
// before firstNewSeq), earliest first, then in the order they were added.
bool RunDueTimers(uint64_t firstNewSeq) {
  const int64_t now = MonotonicMs();
  struct Due {
    int64_t due;
    uint64_t seq;
    int id;
    bool operator<(const Due& o) const { return due != o.due ? due < o.due : seq < o.seq; }
  };
  std::vector<Due> due;
  for (const Timer& t : timers)
    if (t.due <= now && t.seq < firstNewSeq) due.push_back({t.due, t.seq, t.id});
  if (due.empty()) return false;
  std::sort(due.begin(), due.end());
  bool ran = false;
  for (const Due& d : due) {
    const int id = d.id;
    Timer* t = Find(timers, id);
    if (!t) continue;  // cancelled by an earlier handler
    const std::shared_ptr<TimerHandler> handler = t->handler;
    if (t->repeat) {
      // Rescheduled before it runs, so that a nested round does not run it
      // again; a timer that fell behind skips the runs it missed.
      t->due += t->period;
      if (t->due <= now) t->due = now + t->period;
    } else {
      Erase(timers, id);
    }
    (*handler)();
    ran = true;
  }
  return ran;
}

}  // namespace

int WatchFd(int fd, short events, FdHandler handler) {
  const int id = NewId();
  watches.push_back({id, fd, events, true, std::make_shared<FdHandler>(std::move(handler))});
  return id;
}

void UnwatchFd(int id) { Erase(watches, id); }

void ModifyWatch(int id, short events) {
  if (Watch* w = Find(watches, id)) w->events = events;
}

void EnableWatch(int id, bool on) {
  if (Watch* w = Find(watches, id)) w->enabled = on;
}

int AddTimer(int64_t ms, TimerHandler handler, bool repeat) {
  const int id = NewId();
  const int64_t period = std::max<int64_t>(ms, 0);
  timers.push_back(
      {id, nextSeq++, MonotonicMs() + period, period, repeat, std::make_shared<TimerHandler>(std::move(handler))});
  return id;
}

void CancelTimer(int id) { Erase(timers, id); }

int AddSource(std::shared_ptr<EventSource> source) {
  const int id = NewId();
  sources.push_back({id, std::move(source), false});
  return id;
}

void RemoveSource(int id) { Erase(sources, id); }

bool RunEvents(int timeoutMs) {
  const int64_t start = timeoutMs > 0 ? MonotonicMs() : 0;
  for (bool first = true;; first = false) {
    const uint64_t firstNewSeq = nextSeq;
    Round round;
    PrepareSources(round);
    CollectFds(round);

    int wait = timeoutMs < 0 ? -1 : timeoutMs;
    if (!first && timeoutMs > 0) wait = ClampMs(start + timeoutMs - MonotonicMs());
    bool shortened = false;
    const auto limit = [&](int64_t ms) {
      const int m = ClampMs(ms);
      if (wait < 0 || m < wait) {
        wait = m;
        shortened = true;
      }
    };
    if (!timers.empty()) {
      int64_t next = timers.front().due;
      for (const Timer& t : timers) next = std::min(next, t.due);
      limit(next - MonotonicMs());
    }
    if (round.sourceLimit >= 0) limit(round.sourceLimit);
    const bool nothingToWaitOn = round.fds.empty() && timers.empty() && round.sourceLimit < 0;
    if (nothingToWaitOn && round.prepared.empty()) return false;
    if (nothingToWaitOn) wait = 0;

    const int n = PollFds(round.fds.data(), round.fds.size(), wait);
    if (n < 0)
      for (pollfd& f : round.fds) f.revents = 0;
    bool ran = n > 0 && RunReadyWatches(round);
    ran = DispatchSources(round) || ran;
    ran = RunDueTimers(firstNewSeq) || ran;
    if (ran) return true;
    // A time-out, or a signal (its own watch reports it).
    if (n != 0 || !shortened || nothingToWaitOn) return false;
    // A timer or source cut the wait short and had nothing to do yet (a
    // millisecond's rounding): wait on while the caller's time lasts.
    if (timeoutMs > 0 && MonotonicMs() - start >= timeoutMs) return false;
  }
}

}  // namespace zentril
