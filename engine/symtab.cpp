/*
 * Runs the symbol table behind symtab.h. A fixed array of bucket heads chains entries by the hash
 * of their name. Command and built-in entries are owned by their callers and linked in at a
 * chain's head. Entries made at run time are owned by `created` and linked at a chain's tail.
 * Every lookup walks one chain and filters by scope (script slot and owner). Every insertion or
 * removal bumps symGeneration, and removal unlinks an entry from its chain before erasing it.
 */
#include "engine/symtab.h"

#include <array>
#include <list>

#include "engine/lexer.h"
#include "engine/msg.h"

namespace zentril {

// The counter only grows from 1, so a cache stamped with 0 (FunctionHeader's default) never
// matches it.
uint64_t symGeneration = 1;

namespace {

std::array<SymtbEntry*, SymBuckets> buckets{};
// Entries created at run time, in creation order. std::list keeps their
// addresses stable while others are removed.
std::list<SymtbEntry> created;

// Commands and native functions match in any scope. Other entries need the same owner, plus the
// same script or the script -1 that every script shares.
bool matchesScope(const SymtbEntry& e, int32_t script, const SymtbEntry* owner) {
  if (isCommandKind(e.kind) || e.kind == SymKind::Native) return true;
  return (e.script == -1 || e.script == script) && e.owner == owner;
}

void unlinkFromBucket(SymtbEntry& e) {
  const int32_t b = symHash(e.name);
  // An entry with no predecessor becomes the new head only if the bucket really points to it, so
  // unlinking an entry that was never chained leaves the bucket untouched.
  if (e.prevInBucket)
    e.prevInBucket->nextInBucket = e.nextInBucket;
  else if (buckets[static_cast<size_t>(b)] == &e)
    buckets[static_cast<size_t>(b)] = e.nextInBucket;
  if (e.nextInBucket) e.nextInBucket->prevInBucket = e.prevInBucket;
  e.nextInBucket = e.prevInBucket = nullptr;
}

}  // namespace

const std::string& kindName(SymKind k) {
  static const std::string names[] = {W("indefinido"), W("comando"), W("rótulo"), W("variável"),
                                      W("referência a módulo"), W("função nativa"), W("função")};
  switch (k) {
    case SymKind::Undefined: return names[0];
    case SymKind::Label: return names[2];
    case SymKind::Variable: return names[3];
    case SymKind::Module: return names[4];
    case SymKind::Native: return names[5];
    case SymKind::UserFunction: return names[6];
    default: return names[1];
  }
}

int32_t symHash(std::string_view name) {
  uint64_t h = 0;
  // Shift-and-xor over the bytes. For "AB": ('A'<<1)^'B' = 130^66 = 192, and 192 % 4001 puts it in
  // bucket 192.
  for (unsigned char c : name) h = (h << 1) ^ c;
  const int64_t s = static_cast<int64_t>(h);
  // |h| of the signed value; the most negative value has no positive twin,
  // so take the remainder in unsigned arithmetic.
  const uint64_t mag = s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
  return static_cast<int32_t>(mag % SymBuckets);
}

void symInsertCommand(SymtbEntry& entry) {
  entry.script = -1;
  entry.owner = nullptr;
  SymtbEntry*& head = buckets[static_cast<size_t>(symHash(entry.name))];
  entry.prevInBucket = nullptr;
  entry.nextInBucket = head;
  if (head) head->prevInBucket = &entry;
  head = &entry;
  ++symGeneration;
}

// `last` ends on the chain's tail, so a new entry is appended there and entries already chained
// are found first.
SymtbEntry* symLookup(int32_t script, const SymtbEntry* owner, std::string_view name, bool create) {
  SymtbEntry** link = &buckets[static_cast<size_t>(symHash(name))];
  SymtbEntry* last = nullptr;
  for (SymtbEntry* e = *link; e; e = e->nextInBucket) {
    if (e->name == name && matchesScope(*e, script, owner)) return e;
    last = e;
  }
  if (!create) return nullptr;
  SymtbEntry& e = created.emplace_back();
  e.name = std::string(name);
  // A name starting with '$' outside any function gets script -1, so every script sees it.
  e.script = (!name.empty() && name[0] == '$' && owner == nullptr) ? -1 : script;
  e.owner = const_cast<SymtbEntry*>(owner);
  e.onList = true;
  e.prevInBucket = last;
  if (last)
    last->nextInBucket = &e;
  else
    *link = &e;
  ++symGeneration;
  return &e;
}

// Walks the whole chain without stopping, so among several matches the last one wins. A local of
// `owner` is preferred over an entry with no owner, and kind is not checked.
SymtbEntry* symResolve(int32_t script, const SymtbEntry* owner, std::string_view name) {
  SymtbEntry* local = nullptr;
  SymtbEntry* global = nullptr;
  for (SymtbEntry* e = buckets[static_cast<size_t>(symHash(name))]; e; e = e->nextInBucket) {
    if (e->name != name || (e->script != -1 && e->script != script)) continue;
    if (owner && e->owner == owner) local = e;
    if (!e->owner) global = e;
  }
  return local ? local : global;
}

SymtbEntry* symFindCommand(std::string_view name) {
  for (SymtbEntry* e = buckets[static_cast<size_t>(symHash(name))]; e; e = e->nextInBucket)
    if (e->name == name && isCommandKind(e->kind)) return e;
  return nullptr;
}

SymtbEntry* symDeclareLocal(int32_t script, SymtbEntry* owner, std::string_view name, int32_t offset) {
  SymtbEntry* e = symLookup(script, owner, name, true);
  if (!e) return nullptr;
  // An existing variable of the same name is reused, and only its frame offset is replaced.
  if (e->kind != SymKind::Undefined && e->kind != SymKind::Variable) {
    lexError("\"" + std::string(name) + W("\" é identificador de ") + kindName(e->kind) +
             W(", não pode ser uma variável local ou parâmetro"));
    return nullptr;
  }
  e->kind = SymKind::Variable;
  e->aux = offset;
  return e;
}

bool symDefineLabel(int32_t script, SymtbEntry* owner, std::string_view name, int32_t line) {
  SymtbEntry* e = symLookup(script, owner, name, true);
  if (!e) return false;
  if (e->kind == SymKind::Undefined) {
    e->kind = SymKind::Label;
    e->line = line;
    return true;
  }
  // A clash with any kind other than a label returns false with no message.
  if (e->kind == SymKind::Label)
    lexError(W("Rótulo \"") + std::string(name) + W("\" já foi definido na linha ") +
             std::to_string(e->line));
  return false;
}

int32_t symLabelLine(int32_t script, const SymtbEntry* owner, std::string_view label) {
  std::string name(label);
  // "fim" becomes "@fim" before folding, while "@fim" is left as it is.
  if (name.empty() || name[0] != '@') name.insert(name.begin(), '@');
  name = foldName(name);
  const SymtbEntry* e = symLookup(script, owner, name, false);
  return (e && e->kind == SymKind::Label) ? e->line : -1;
}

void symRemoveScript(int32_t script) {
  for (auto it = created.begin(); it != created.end();) {
    if (it->script == script) {
      unlinkFromBucket(*it);
      it = created.erase(it);
      ++symGeneration;
    } else {
      ++it;
    }
  }
}

SymtbEntry* symFirst() { return created.empty() ? nullptr : &created.front(); }

SymtbEntry* symNext(const SymtbEntry* entry) {
  // Each step searches the list from its front, so walking n entries costs about n²/2 comparisons.
  for (auto it = created.begin(); it != created.end(); ++it) {
    if (&*it == entry) {
      ++it;
      return it == created.end() ? nullptr : &*it;
    }
  }
  return nullptr;
}

int32_t symLongestChain() {
  int32_t longest = 0;
  for (SymtbEntry* head : buckets) {
    int32_t n = 0;
    for (SymtbEntry* e = head; e; e = e->nextInBucket) ++n;
    if (n > longest) longest = n;
  }
  return longest;
}

// Filling the buckets with nullptr also drops the command entries from their chains.
void symClear() {
  for (auto& e : created) e.nextInBucket = e.prevInBucket = nullptr;
  buckets.fill(nullptr);
  created.clear();
  ++symGeneration;
}

}  // namespace zentril
