// The worker thread: order, results, shutdown with work queued, a pump
// whose descriptor goes away, and results coming back to the main thread
// through the event loop.
#include "platform/worker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/eventloop.h"
#include "platform/inbox.h"

namespace zentril {
namespace {

// Holds the worker in a job until the test opens it.
class Gate {
 public:
  Gate() : opened_(open_.get_future().share()) {}
  std::function<void()> Job() {
    return [this] {
      entered_.set_value();
      opened_.wait();
    };
  }
  void WaitEntered() { entered_.get_future().wait(); }
  void Open() { open_.set_value(); }

 private:
  std::promise<void> entered_, open_;
  std::shared_future<void> opened_;
};

TEST(Worker, RunsJobsInOrderOnOneThreadOfItsOwn) {
  Worker worker;
  std::vector<int> order;  // touched by the worker's jobs only
  std::thread::id jobThread;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(worker.Post([&, i] {
      if (i == 0) jobThread = std::this_thread::get_id();
      EXPECT_EQ(jobThread, std::this_thread::get_id());
      order.push_back(i);
    }));
  }
  const std::optional<std::vector<int>> seen = worker.Call([&] { return order; });
  ASSERT_TRUE(seen.has_value());
  ASSERT_EQ(seen->size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ((*seen)[i], i);
  EXPECT_NE(jobThread, std::this_thread::get_id());
}

TEST(Worker, CallReturnsTheResultAndRunsAtOnceFromAJob) {
  Worker worker;
  EXPECT_EQ(worker.Call([] { return std::string("feito"); }), std::optional<std::string>("feito"));
  // A job that calls its own worker does not wait for itself.
  const auto nested = worker.Call([&] { return worker.Call([] { return 7; }).value_or(-1) + 1; });
  EXPECT_EQ(nested, std::optional<int>(8));
}

TEST(Worker, ACallThatTakesTooLongGivesNothingAndItsJobStillRuns) {
  Worker worker;
  Gate gate;
  worker.Post(gate.Job());
  gate.WaitEntered();
  bool ran = false;
  EXPECT_EQ(worker.Call(
                [&] {
                  ran = true;
                  return 1;
                },
                std::chrono::milliseconds(1)),
            std::nullopt);
  gate.Open();
  EXPECT_EQ(worker.Call([&] { return ran; }), std::optional<bool>(true));
}

TEST(Worker, ShutdownDropsQueuedJobsWithoutWaitingForThemAndTakesNoMore) {
  auto worker = std::make_unique<Worker>();
  Gate gate;
  worker->Post(gate.Job());
  gate.WaitEntered();

  // Queued jobs share one token; when every copy of them is gone, it tells.
  struct Token {
    explicit Token(std::promise<void> p) : gone(std::move(p)) {}
    ~Token() { gone.set_value(); }
    std::promise<void> gone;
  };
  std::promise<void> gone;
  std::future<void> dropped = gone.get_future();
  int ran = 0, cancelled = 0;
  {
    auto token = std::make_shared<Token>(std::move(gone));
    for (int i = 0; i < 100; ++i) worker->Post([token, &ran] { ++ran; }, [&cancelled] { ++cancelled; });
  }
  std::thread stopper([&] { worker->Shutdown(); });
  // The jobs go while the running one still holds the thread.
  const bool droppedFirst = dropped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  gate.Open();
  stopper.join();
  EXPECT_TRUE(droppedFirst);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(cancelled, 100);
  EXPECT_FALSE(worker->Running());
  EXPECT_FALSE(worker->Post([] {}));
  EXPECT_EQ(worker->Call([] { return 1; }), std::nullopt);
  worker->Shutdown();  // again: nothing to do
  worker.reset();
}

// A pump over a pipe the test writes to; it reads what came in before
// every job and wait, as a library reading its socket would, and "x" loses
// the descriptor.
class PipePump : public WorkerPump {
 public:
  PipePump() { EXPECT_EQ(::pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
  ~PipePump() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  bool Service() override {
    char c;
    while (::read(fds_[0], &c, 1) == 1) {
      heard += c;
      if (c == 'a') sawA.set_value();
      if (c == 'x') lost = true;
    }
    return !lost;
  }
  WorkerWait BeforeWait() override { return {fds_[0], -1}; }
  void Send(char c) { ASSERT_EQ(::write(fds_[1], &c, 1), 1); }

  std::promise<void> sawA;
  // Touched on the worker's thread only; read through Call or after join.
  bool lost = false;
  std::string heard;

 private:
  int fds_[2] = {-1, -1};
};

TEST(Worker, APumpsDescriptorWakesTheWorkerAndItsLossStopsIt) {
  PipePump pump;
  Worker worker(&pump);
  // No job: the descriptor alone wakes the worker.
  pump.Send('a');
  ASSERT_EQ(pump.sawA.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // What came before a job is read before it runs.
  pump.Send('b');
  EXPECT_EQ(worker.Call([&] { return pump.heard; }), std::optional<std::string>("ab"));

  Gate gate;
  worker.Post(gate.Job());
  gate.WaitEntered();
  bool ran = false;
  std::promise<void> cancel;
  std::future<void> cancelled = cancel.get_future();
  worker.Post([&] { ran = true; }, [&] { cancel.set_value(); });
  pump.Send('x');
  gate.Open();
  // After the gate's job the pump finds its descriptor lost: the job
  // behind is dropped and the worker takes no more.
  ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(worker.Running());
  EXPECT_FALSE(worker.Post([] {}));
  EXPECT_EQ(worker.Call([] { return 1; }), std::nullopt);
  worker.Shutdown();
  EXPECT_FALSE(ran);
  EXPECT_EQ(pump.heard, "abx");
}

TEST(Worker, ACompletionRunsOnTheMainThreadAndWakesAWait) {
  Worker worker;
  std::optional<int> got;
  std::thread::id where;
  ASSERT_TRUE(worker.PostWithCompletion([] { return 6 * 7; },
                                        [&](int v) {
                                          got = v;
                                          where = std::this_thread::get_id();
                                        }));
  bool done = false;
  ASSERT_TRUE(worker.PostWithCompletion([] {}, [&] { done = true; }));
  while (!done) ASSERT_TRUE(RunEvents(10000));
  EXPECT_EQ(got, 42);
  EXPECT_EQ(where, std::this_thread::get_id());
}

TEST(Worker, CompletionsOfAWorkerThatIsGoneNeverRun) {
  auto worker = std::make_unique<Worker>();
  bool ran = false;
  ASSERT_TRUE(worker->PostWithCompletion([] { return 1; }, [&](int) { ran = true; }));
  ASSERT_TRUE(worker->Call([] { return true; }));  // the first job is done
  worker.reset();
  EXPECT_FALSE(RunEvents(0));
  EXPECT_FALSE(ran);
}

TEST(Worker, ACompletionMayDestroyItsWorker) {
  auto worker = std::make_unique<Worker>();
  int runs = 0;
  for (int i = 0; i < 3; ++i) {
    worker->PostWithCompletion([] {}, [&] {
      ++runs;
      worker.reset();
    });
  }
  ASSERT_TRUE(worker->Call([] { return true; }));  // all three were posted back
  EXPECT_TRUE(RunEvents(10000));
  EXPECT_EQ(worker, nullptr);
  EXPECT_EQ(runs, 1);  // the rest went with it
}

TEST(Inbox, FunctionsFromOtherThreadsRunInOrderOnTheMainThread) {
  Inbox inbox;
  std::vector<int> got;
  const Inbox::Sender sender = inbox.GetSender();
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) sender.Post([&got, i] { got.push_back(i); });
  });
  poster.join();
  while (got.size() < 50) ASSERT_TRUE(RunEvents(10000));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i], i);
}

}  // namespace
}  // namespace zentril
