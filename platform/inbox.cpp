// The state is shared between the inbox, its Senders and the watch's
// handler, so that neither a Sender on another thread nor a function that
// destroys the inbox while it runs is left holding a closed descriptor.
#include "platform/inbox.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/eventloop.h"

namespace zentril {

struct Inbox::State {
  State() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~State() {
    if (fd >= 0) ::close(fd);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Main thread: runs what was posted up to now; what is posted meanwhile
  // wakes the next round.
  void Deliver() {
    uint64_t count;
    (void)!::read(fd, &count, sizeof count);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(mu);
      batch.swap(posted);
    }
    for (auto& fn : batch) {
      if (closed) return;  // a function destroyed the inbox
      fn();
    }
  }

  const int fd;
  std::mutex mu;
  std::deque<std::function<void()>> posted;
  std::atomic<bool> closed{false};
};

void Inbox::Sender::Post(std::function<void()> fn) const {
  if (!state_ || state_->closed) return;
  {
    std::lock_guard lock(state_->mu);
    state_->posted.push_back(std::move(fn));
  }
  const uint64_t one = 1;
  if (state_->fd >= 0) (void)!::write(state_->fd, &one, sizeof one);
}

Inbox::Inbox() : state_(std::make_shared<State>()) {
  if (state_->fd < 0) return;  // no descriptor left: posts wait forever
  watchId_ = WatchFd(state_->fd, POLLIN, [state = state_](short) { state->Deliver(); });
}

Inbox::~Inbox() {
  state_->closed = true;
  if (watchId_ >= 0) UnwatchFd(watchId_);
  std::lock_guard lock(state_->mu);
  state_->posted.clear();
}

}  // namespace zentril
