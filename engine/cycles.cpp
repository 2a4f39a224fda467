// The collector of unreachable groups of containers (see cycles.h), in
// three passes over the live containers:
//  1. each body's outside count: its count less the references other live
//     bodies hold to it;
//  2. every body with an outside count, and all it reaches, is kept;
//  3. the rest is garbage: each garbage body is held once more, emptied
//     (which drops the references inside the group), then let go, so the
//     bodies die by the ordinary release, one after the other.
// The walk keeps its own work list: nesting depth costs no stack.
#include "engine/cycles.h"

#include <algorithm>
#include <new>
#include <vector>

namespace zentril {

namespace {

// Never destroyed: values held by other statics are released during exit,
// after a static vector would already be gone.
std::vector<ObjRec*>& registry() {
  static auto* live = new std::vector<ObjRec*>;
  return *live;
}
// When each body of the registry was made, slot for slot.
std::vector<uint64_t>& births() {
  static auto* made = new std::vector<uint64_t>;
  return *made;
}
uint64_t nextBirth = 1;

size_t peak = 0;
size_t liveAfterLastCollection = 0;
constexpr size_t kFewestWorthCollecting = 4096;

// Calls f(child) for every container a body holds directly.
template <class F>
void forEachChild(ObjRec* body, F&& f) {
  if (body->kind == ExprType::List) {
    for (const ListSlot& slot : body->list)
      if (slot.node && slot.node->pobj && isContainer(slot.node->pobj->kind)) f(slot.node->pobj.get());
  } else {
    DicHead& d = body->dict;
    const int32_t n = d.count();
    for (int32_t i = 0; i < n; ++i) {
      const Operand& v = d.at(i).value;
      if (v.pobj && isContainer(v.pobj->kind)) f(v.pobj.get());
    }
  }
}

size_t collect(uint64_t bornSince);

}  // namespace

void rememberContainer(ObjRec* body) {
  std::vector<ObjRec*>& live = registry();
  std::vector<uint64_t>& made = births();
  made.push_back(nextBirth++);
  body->gcSlot = static_cast<uint32_t>(live.size());
  try {
    live.push_back(body);
  } catch (...) {
    made.pop_back();  // the two stay slot for slot
    throw;
  }
  peak = std::max(peak, live.size());
}

void forgetContainer(ObjRec* body) noexcept {
  std::vector<ObjRec*>& live = registry();
  const uint32_t slot = body->gcSlot;
  if (slot >= live.size() || live[slot] != body) return;
  std::vector<uint64_t>& made = births();
  live[slot] = live.back();
  live[slot]->gcSlot = slot;
  live.pop_back();
  made[slot] = made.back();
  made.pop_back();
}

namespace {

// Short of memory for the walk, the garbage waits for the next time.
size_t collectSafely(uint64_t bornSince) noexcept {
  try {
    return collect(bornSince);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace

size_t collectCycles() noexcept { return collectSafely(0); }

namespace {

// Frees the unreachable groups; with bornSince, only when every unreachable
// body was made since then.
size_t collect(uint64_t bornSince) {
  std::vector<ObjRec*>& live = registry();
  const size_t n = live.size();
  if (n == 0) return 0;

  std::vector<uint32_t> outside(n);
  for (size_t i = 0; i < n; ++i) outside[i] = live[i]->nref;
  for (size_t i = 0; i < n; ++i)
    forEachChild(live[i], [&outside](ObjRec* child) { --outside[child->gcSlot]; });

  std::vector<bool> kept(n, false);
  std::vector<ObjRec*> work;
  for (size_t i = 0; i < n; ++i) {
    if (outside[i] == 0) continue;
    kept[i] = true;
    work.push_back(live[i]);
  }
  while (!work.empty()) {
    ObjRec* body = work.back();
    work.pop_back();
    forEachChild(body, [&kept, &work](ObjRec* child) {
      if (kept[child->gcSlot]) return;
      kept[child->gcSlot] = true;
      work.push_back(child);
    });
  }

  std::vector<ObjRec*> garbage;
  const std::vector<uint64_t>& made = births();
  for (size_t i = 0; i < n; ++i) {
    if (kept[i]) continue;
    if (made[i] < bornSince) {
      liveAfterLastCollection = n;
      return 0;
    }
    garbage.push_back(live[i]);
  }
  // Emptying a body can free others of the group only once the group is no
  // longer held; until then every member is held here as well.
  for (ObjRec* body : garbage) ++body->nref;
  for (ObjRec* body : garbage) {
    if (body->kind == ExprType::List) {
      ListBody gone;
      gone.swap(body->list);
    } else {
      body->dict.clear();
    }
  }
  for (ObjRec* body : garbage) releaseObj(body);
  liveAfterLastCollection = live.size();
  return garbage.size();
}

}  // namespace

void collectCyclesWhenGrown() { collectNewCyclesWhenGrown(0); }

uint64_t containerBirthMark() { return nextBirth; }

void collectNewCyclesWhenGrown(uint64_t mark) {
  const size_t n = registry().size();
  if (n >= kFewestWorthCollecting && n >= 2 * liveAfterLastCollection) collectSafely(mark);
}

size_t liveContainers() { return registry().size(); }
size_t peakContainers() { return peak; }
void resetContainerPeak() { peak = registry().size(); }

}  // namespace zentril
