// Functions other threads hand to the main thread: they run there, inside
// RunEvents, in the order they were posted. An eventfd the event loop
// watches carries the wake-up, so a result from another thread ends a wait
// in RunEvents at once.
//
// The inbox is made and destroyed on the main thread; any thread posts,
// directly or through a Sender it keeps. Destroying the inbox drops what
// has not run yet, and a Sender that outlives it posts into nothing. The
// inbox's watch stays registered for its whole life, so RunEvents(-1)
// waits for it even when nothing was posted.
#pragma once

#include <functional>
#include <memory>

namespace zentril {

class Inbox {
  struct State;

 public:
  // Posts for an inbox from any thread, for as long as it is wanted.
  class Sender {
   public:
    void Post(std::function<void()> fn) const;

   private:
    friend class Inbox;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  Inbox();
  ~Inbox();
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;

  void Post(std::function<void()> fn) const { GetSender().Post(std::move(fn)); }
  Sender GetSender() const { return Sender(state_); }

 private:
  std::shared_ptr<State> state_;
  int watchId_ = -1;
};

}  // namespace zentril
