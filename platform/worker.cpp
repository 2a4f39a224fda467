// The worker sleeps in poll() on an eventfd that every Post writes to (and
// on its pump's descriptor, if any), so a job posted between its look at
// the queue and its wait still wakes it.
#include "platform/worker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace zentril {

Worker::Worker(WorkerPump* pump) : pump_(pump) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return;  // no descriptor left: a worker that takes no jobs
  running_ = true;
  thread_ = std::thread([this] { Loop(); });
  workerId_ = thread_.get_id();
}

Worker::~Worker() {
  Shutdown();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool Worker::Post(std::function<void()> job, std::function<void()> onCancel) {
  {
    std::lock_guard lock(mu_);
    if (stop_ || !running_) return false;
    jobs_.push_back({std::move(job), std::move(onCancel)});
  }
  Wake();
  return true;
}

void Worker::Shutdown() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mu_);
    stop_ = true;
    dropped.swap(jobs_);
  }
  Wake();
  for (Job& job : dropped)
    if (job.cancel) job.cancel();
  dropped.clear();
  // From a job the thread cannot join itself; it ends after that job.
  if (thread_.joinable() && !OnWorkerThread()) thread_.join();
}

void Worker::Wake() {
  const uint64_t one = 1;
  if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

Inbox& Worker::Completions() {
  if (!completions_) completions_ = std::make_unique<Inbox>();
  return *completions_;
}

void Worker::Loop() {
  for (;;) {
    if (pump_ && !pump_->Service()) break;
    std::optional<Job> job;
    {
      std::lock_guard lock(mu_);
      if (stop_) break;
      if (!jobs_.empty()) {
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
    }
    if (job) {
      job->run();
      continue;
    }
    const WorkerWait wait = pump_ ? pump_->BeforeWait() : WorkerWait{};
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {wait.fd, POLLIN, 0}};
    ::poll(fds, wait.fd >= 0 ? 2 : 1, wait.timeoutMs);
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      (void)!::read(wakeFd_, &count, sizeof count);
    }
    if (pump_) pump_->AfterWait();
  }
  // Stopped, or the pump's descriptor is gone: take no more jobs and drop
  // those left (Shutdown has already taken its share).
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mu_);
    running_ = false;
    dropped.swap(jobs_);
  }
  for (Job& job : dropped)
    if (job.cancel) job.cancel();
}

}  // namespace zentril
