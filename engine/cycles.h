// Reclaiming containers that hold each other. Counting frees a value when
// its last holder lets go, but a list that holds itself (L[] := L) or two
// dictionaries that hold each other keep their counts above zero for ever.
// Every list and dictionary body is therefore known to the collector while
// it lives; a collection finds the bodies that are held only from inside
// other bodies of the same unreachable group and frees them.
//
// The method needs no list of roots: a body whose count exceeds the number
// of references other bodies hold to it is held from outside (a variable,
// the execution stack, a value being computed) and lives, with everything
// it reaches. So a collection is safe wherever no code holds a body by a
// plain pointer alone: between the lines of the outermost run, and after a
// run or a typed line.
//
// Between the lines of a function the lines below it are half done and may
// hold bodies by plain pointers, but only bodies that were there when the
// function was entered. There only what was made since is freed, and
// nothing at all while an older body is unreachable too (freeing a newer
// one that holds it could let it go): that waits for the outermost run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/values.h"

namespace zentril {

inline bool isContainer(ExprType kind) { return kind == ExprType::List || kind == ExprType::Dictionary; }

// Called by the body's constructor and by the release that ends it.
void rememberContainer(ObjRec* body);
void forgetContainer(ObjRec* body) noexcept;

// Frees every unreachable group of containers; returns how many bodies were
// freed (with what only they held).
size_t collectCycles() noexcept;

// Collects when the live containers have doubled since the last collection
// (and number at least a few thousand): the work stays in proportion to the
// work that made them.
void collectCyclesWhenGrown();

// A mark of the containers made from now on (see above).
uint64_t containerBirthMark();
// As collectCyclesWhenGrown, freeing only containers made since `mark`.
void collectNewCyclesWhenGrown(uint64_t mark);

// Live containers now, and the most there were since resetContainerPeak().
size_t liveContainers();
size_t peakContainers();
void resetContainerPeak();

}  // namespace zentril
