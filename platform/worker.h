// One thread of our own running jobs one at a time, in the order posted:
// the place for work that must not hold up the main thread or that a
// library wants on a thread of its own (the X connection). Three ways in:
//   Post                fire and forget;
//   Call                run and wait for the result (optionally with a
//                       time limit; nothing when the job was dropped);
//   PostWithCompletion  run, then hand the result to a function that runs
//                       on the main thread inside RunEvents, waking it.
//
// A worker may also serve a descriptor between jobs (see WorkerPump): it
// then waits on that descriptor and on new jobs together.
//
// Shutdown (also the destructor) stops taking jobs, drops the jobs not yet
// started (their cancel functions run, Calls waiting on them get nothing,
// their completions never run), lets the running job finish and joins the
// thread. Jobs must not throw, and a job must not destroy its own worker.
// The worker's own waits are real time: the installed Clock is the main
// thread's.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/inbox.h"

namespace zentril {

struct WorkerWait {
  int fd = -1;          // a descriptor to wait on besides new jobs; -1 none
  int timeoutMs = -1;   // the longest wait; -1 no limit
};

// What a worker serving a descriptor does between jobs; every call runs on
// the worker's thread.
class WorkerPump {
 public:
  virtual ~WorkerPump() = default;
  // Before every job and every wait: handles what came in. False once the
  // descriptor is lost for good: the worker then stops as if shut down.
  virtual bool Service() = 0;
  // Just before the worker waits for lack of jobs.
  virtual WorkerWait BeforeWait() = 0;
  // After each such wait, whatever ended it.
  virtual void AfterWait() {}
};

class Worker {
 public:
  // The pump, if any, must outlive the worker.
  explicit Worker(WorkerPump* pump = nullptr);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues `job`; `onCancel` runs instead if the job is dropped, on the
  // thread that stops the worker. False (and neither runs) once stopped.
  bool Post(std::function<void()> job, std::function<void()> onCancel = {});

  // Runs fn on the worker and returns its result; nothing when the worker
  // is stopped or drops the job. Called from a job, fn runs at once (a job
  // waiting for a later one would wait forever).
  template <typename Fn>
  auto Call(Fn fn) {
    return CallWithin(std::move(fn), std::nullopt);
  }
  // As Call, but nothing either when the result takes longer than `limit`;
  // the job still runs later, its result unused.
  template <typename Fn>
  auto Call(Fn fn, std::chrono::milliseconds limit) {
    return CallWithin(std::move(fn), limit);
  }

  // Runs work() on the worker, then done(result) (done() for a void work)
  // on the main thread from RunEvents. Main thread only.
  template <typename Fn, typename Done>
  bool PostWithCompletion(Fn work, Done done);

  void Shutdown();
  // False once shut down or the pump's descriptor was lost.
  bool Running() const { return running_; }
  bool OnWorkerThread() const { return std::this_thread::get_id() == workerId_.load(); }

 private:
  struct Job {
    std::function<void()> run;
    std::function<void()> cancel;
  };

  template <typename R>
  struct CallState {
    void Finish(std::optional<R> value) {
      {
        std::lock_guard lock(mu);
        if (done) return;
        result = std::move(value);
        done = true;
      }
      cv.notify_all();
    }
    std::mutex mu;
    std::condition_variable cv;
    std::optional<R> result;
    bool done = false;
  };

  template <typename Fn>
  auto CallWithin(Fn fn, std::optional<std::chrono::milliseconds> limit)
      -> std::optional<std::invoke_result_t<Fn&>>;

  void Loop();
  void Wake();
  Inbox& Completions();

  WorkerPump* pump_;
  int wakeFd_ = -1;
  std::mutex mu_;
  std::deque<Job> jobs_;
  bool stop_ = false;
  std::atomic<bool> running_{false};
  std::atomic<std::thread::id> workerId_{};
  std::unique_ptr<Inbox> completions_;  // made on first use, main thread
  std::thread thread_;
};

template <typename Fn>
auto Worker::CallWithin(Fn fn, std::optional<std::chrono::milliseconds> limit)
    -> std::optional<std::invoke_result_t<Fn&>> {
  using R = std::invoke_result_t<Fn&>;
  static_assert(!std::is_void_v<R>, "Call returns a result; Post a job that returns nothing");
  if (OnWorkerThread()) return fn();
  auto call = std::make_shared<CallState<R>>();
  if (!Post([call, fn = std::move(fn)]() mutable { call->Finish(fn()); }, [call] { call->Finish(std::nullopt); })) {
    return std::nullopt;
  }
  std::unique_lock lock(call->mu);
  const auto finished = [&] { return call->done; };
  if (limit) {
    call->cv.wait_for(lock, *limit, finished);
  } else {
    call->cv.wait(lock, finished);
  }
  if (!call->done) return std::nullopt;
  return std::move(call->result);
}

template <typename Fn, typename Done>
bool Worker::PostWithCompletion(Fn work, Done done) {
  using R = std::invoke_result_t<Fn&>;
  const Inbox::Sender back = Completions().GetSender();
  return Post([back, work = std::move(work), done = std::move(done)]() mutable {
    if constexpr (std::is_void_v<R>) {
      work();
      back.Post(std::move(done));
    } else {
      auto result = std::make_shared<R>(work());
      back.Post([done = std::move(done), result]() mutable { done(std::move(*result)); });
    }
  });
}

}  // namespace zentril
