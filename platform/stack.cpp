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

}  // namespace zentril
