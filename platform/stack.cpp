#include "platform/stack.h"

#include <pthread.h>

#include <cstdint>

namespace zentril {

namespace {

uintptr_t lowBound() {
  thread_local uintptr_t low = 0;
  if (low == 0) {
    pthread_attr_t attr;
    void* addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstack(&attr, &addr, &size);
      pthread_attr_destroy(&attr);
    }
    low = reinterpret_cast<uintptr_t>(addr);
    if (low == 0) low = 1;  // unknown: never refuse
  }
  return low;
}

}  // namespace

uintptr_t StackLimitFor(size_t reserve) { return lowBound() + reserve; }

namespace {

struct ThreadBody {
  void (*body)(void*);
  void* arg;
};

void* RunBody(void* p) {
  auto* b = static_cast<ThreadBody*>(p);
  b->body(b->arg);
  return nullptr;
}

}  // namespace

void RunWithStack(size_t stackBytes, void (*body)(void*), void* arg) {
  ThreadBody b{body, arg};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attr, RunBody, &b) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    body(arg);
    return;
  }
  pthread_join(thread, nullptr);
}

}  // namespace zentril
