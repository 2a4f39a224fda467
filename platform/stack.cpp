/*
 * Looks up once per thread the lowest address of that thread's stack, so that StackLimitFor can
 * add a reserve to it and StackBelow can compare frame addresses against the sum. In
 * address-sanitizer builds, ForgetUnwoundFrames clears the marks from the current frame up to the
 * top of the stack. RunWithStack runs a body on a new thread of the requested stack size and joins
 * it, or runs it on the caller's thread.
 */
#include "platform/stack.h"

#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZENTRIL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENTRIL_ASAN 1
#endif
#endif
#ifdef ZENTRIL_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include <cstdint>

namespace zentril {

namespace {

uintptr_t lowBound() {
  // Zero means the address has not been looked up yet, so an unknown address is stored as 1.
  // StackLimitFor(65536) then gives 65537, a limit that frames practically never fall below.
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

void ForgetUnwoundFrames() {
#ifdef ZENTRIL_ASAN
  pthread_attr_t attr;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  const auto top = reinterpret_cast<uintptr_t>(addr) + size;
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (addr != nullptr && here < top) __asan_unpoison_memory_region(reinterpret_cast<void*>(here), top - here);
#endif
}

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
  // b lives in this frame, and it stays valid because the caller blocks in pthread_join until
  // RunBody has returned.
  const bool started = pthread_create(&thread, &attr, RunBody, &b) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    body(arg);
    return;
  }
  pthread_join(thread, nullptr);
}

}  // namespace zentril
