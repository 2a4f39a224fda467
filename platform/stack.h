// How much machine stack the calling thread has left. Recursive parts of
// the interpreter (nested expressions, calls) check it so that no script
// can overflow the stack, whatever size the thread was given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentril {

// Runs `body` on a new thread with `stackBytes` of stack and waits for it
// (on the calling thread when no such thread can be made). The interpreter
// runs this way so that deep recursion of script functions ends in its own
// overflow message, never in a crash.
void RunWithStack(size_t stackBytes, void (*body)(void*), void* arg);

// The address below which the calling thread has fewer than `reserve`
// bytes of stack (computed once per thread).
uintptr_t StackLimitFor(size_t reserve);

// Called just before an exception leaves a very deep recursion. The
// address sanitizer clears the guard marks of the frames an exception
// unwinds, but gives up when more than 64 MB of stack are in use, and the
// marks it leaves make later calls look like overflows; this clears them
// for the whole stack in use. Does nothing in other builds.
void ForgetUnwoundFrames();

// True when fewer than `reserve` bytes of stack are left: one comparison
// once the thread's limit is known. `reserve` must be the same on every
// call from a thread.
inline bool StackBelow(size_t reserve) {
  thread_local uintptr_t limit = 0;
  if (limit == 0) limit = StackLimitFor(reserve);
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < limit;
}

}  // namespace zentril
