// How much machine stack the calling thread has left. Recursive parts of
// the interpreter (nested expressions, calls) check it so that no script
// can overflow the stack, whatever size the thread was given.
#pragma once

#include <cstddef>

namespace zentril {

size_t StackRemaining();

// True when fewer than `reserve` bytes of stack are left. Cheap: one
// comparison once the thread's stack bounds are known.
bool StackBelow(size_t reserve);

}  // namespace zentril
