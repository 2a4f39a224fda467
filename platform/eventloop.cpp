#include "platform/eventloop.h"

#include <poll.h>

#include <vector>

namespace zentril {
namespace {

struct Watch {
  int id;
  int fd;
  short events;
  FdHandler handler;
  bool enabled = true;
};

// At namespace scope, so that it outlives whatever unregisters at exit.
std::vector<Watch> watches;

std::vector<Watch>& Watches() { return watches; }

int nextId = 1;

}  // namespace

int WatchFd(int fd, short events, FdHandler handler) {
  Watches().push_back({nextId, fd, events, std::move(handler), true});
  return nextId++;
}

void UnwatchFd(int id) {
  auto& w = Watches();
  for (auto it = w.begin(); it != w.end(); ++it)
    if (it->id == id) {
      w.erase(it);
      return;
    }
}

void EnableWatch(int id, bool on) {
  for (Watch& w : Watches())
    if (w.id == id) w.enabled = on;
}

bool RunEvents(int timeoutMs) {
  // Handlers may add or remove watches: work on a copy.
  std::vector<Watch> ready;
  for (const Watch& w : Watches())
    if (w.enabled) ready.push_back(w);
  if (ready.empty()) return false;
  std::vector<pollfd> fds;
  fds.reserve(ready.size());
  for (const Watch& w : ready) fds.push_back({w.fd, w.events, 0});
  const int n = ::poll(fds.data(), fds.size(), timeoutMs);
  if (n <= 0) return false;  // time-out, or a signal (its own watch reports it)
  bool ran = false;
  for (size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    // Skip watches removed by an earlier handler of this round.
    bool alive = false;
    for (const Watch& w : Watches()) alive = alive || w.id == ready[i].id;
    if (!alive) continue;
    ready[i].handler(fds[i].revents);
    ran = true;
  }
  return ran;
}

}  // namespace zentril
