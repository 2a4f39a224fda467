// Dictionaries: insertion-ordered entries with a hash index.
//
// nodes_ keeps the entries in insertion order (each DicNode on the heap, so
// value cells handed out by find() stay put). Up to kLinearMax entries a
// lookup is a linear scan; past that an open-addressing index (linear
// probing, backward-shift deletion) maps keys to positions in nodes_. A
// removal from an indexed dictionary only nulls the place; compact() squeezes
// the nulls out and remaps the index when an entry is next asked for by
// position or when nulls outnumber live entries. Keys are exact byte texts.
#include <charconv>
#include <functional>
#include <utility>

#include "engine/values.h"
#include "engine/values_internal.h"

namespace zentril {

namespace {

constexpr size_t kLinearMax = 8;
constexpr size_t kNone = static_cast<size_t>(-1);

uint32_t hashKey(std::string_view key) {
  return static_cast<uint32_t>(std::hash<std::string_view>{}(key));
}

}  // namespace

struct DicHead::Index {
  struct Entry {
    uint32_t hash = 0;
    uint32_t pos1 = 0;  // position in nodes_ + 1; 0 marks a free entry
  };
  std::vector<Entry> table;  // size is a power of two, at most half used
  size_t used = 0;
  size_t dead = 0;  // null places in nodes_

  size_t mask() const { return table.size() - 1; }

  void place(uint32_t hash, uint32_t pos1) {
    size_t i = hash & mask();
    while (table[i].pos1 != 0) i = (i + 1) & mask();
    table[i] = {hash, pos1};
  }

  void resize(size_t capacity) {
    std::vector<Entry> old = std::move(table);
    table.assign(capacity, Entry{});
    for (const Entry& en : old)
      if (en.pos1 != 0) place(en.hash, en.pos1);
  }

  void insert(uint32_t hash, size_t pos) {
    if ((used + 1) * 2 > table.size()) resize(table.empty() ? 16 : table.size() * 2);
    place(hash, static_cast<uint32_t>(pos + 1));
    ++used;
  }

  // Entries after the freed one that probed past it move back, so that no
  // probe sequence has a gap.
  void erase(size_t slot) {
    size_t i = slot;
    size_t j = slot;
    for (;;) {
      table[i].pos1 = 0;
      for (;;) {
        j = (j + 1) & mask();
        if (table[j].pos1 == 0) {
          --used;
          return;
        }
        size_t home = table[j].hash & mask();
        bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!between) break;
      }
      table[i] = table[j];
      i = j;
    }
  }
};

DicHead::DicHead() = default;
DicHead::~DicHead() = default;

DicHead::DicHead(DicHead&& o) noexcept : nodes_(std::move(o.nodes_)), index_(std::move(o.index_)) {
  o.nodes_.clear();
}

size_t DicHead::dead() const { return index_ ? index_->dead : 0; }

DicHead& DicHead::operator=(DicHead&& o) noexcept {
  if (this != &o) {
    // Our old entries die last: their values might hold what o belongs to.
    auto oldNodes = std::move(nodes_);
    auto oldIndex = std::move(index_);
    nodes_ = std::move(o.nodes_);
    index_ = std::move(o.index_);
    o.nodes_.clear();
  }
  return *this;
}

void DicHead::reindex() {
  auto idx = std::make_unique<Index>();
  size_t capacity = 16;
  while (capacity < nodes_.size() * 2) capacity *= 2;
  idx->table.assign(capacity, Index::Entry{});
  for (size_t pos = 0; pos < nodes_.size(); ++pos) {
    if (!nodes_[pos]) continue;
    idx->place(hashKey(nodes_[pos]->key), static_cast<uint32_t>(pos + 1));
    ++idx->used;
  }
  index_ = std::move(idx);
}

void DicHead::compact() const {
  if (dead() == 0) return;
  std::vector<uint32_t> newPos(index_ ? nodes_.size() : 0);
  size_t w = 0;
  for (size_t r = 0; r < nodes_.size(); ++r) {
    if (!nodes_[r]) continue;
    if (index_) newPos[r] = static_cast<uint32_t>(w);
    if (w != r) nodes_[w] = std::move(nodes_[r]);
    ++w;
  }
  nodes_.resize(w);
  if (index_)
    for (Index::Entry& en : index_->table)
      if (en.pos1 != 0) en.pos1 = newPos[en.pos1 - 1] + 1;
  if (index_) index_->dead = 0;
}

size_t DicHead::position(std::string_view key, uint32_t hash) const {
  if (!index_) {
    for (size_t p = 0; p < nodes_.size(); ++p)
      if (nodes_[p]->key == key) return p;
    return kNone;
  }
  const auto& table = index_->table;
  for (size_t i = hash & index_->mask(); table[i].pos1 != 0; i = (i + 1) & index_->mask()) {
    if (table[i].hash == hash && nodes_[table[i].pos1 - 1]->key == key) return table[i].pos1 - 1;
  }
  return kNone;
}

Operand* DicHead::find(std::string_view key, bool create) {
  const uint32_t h = index_ ? hashKey(key) : 0;
  size_t p = position(key, h);
  if (p != kNone) return &nodes_[p]->value;
  if (!create) return nullptr;
  auto node = std::make_unique<DicNode>();
  node->key.assign(key);
  nodes_.push_back(std::move(node));
  try {
    if (index_)
      index_->insert(h, nodes_.size() - 1);
    else if (nodes_.size() > kLinearMax)
      reindex();
  } catch (...) {
    nodes_.pop_back();  // an entry the index does not know would be found never
    throw;
  }
  return &nodes_.back()->value;
}

const Operand* DicHead::find(std::string_view key) const {
  size_t p = position(key, index_ ? hashKey(key) : 0);
  return p == kNone ? nullptr : &nodes_[p]->value;
}

bool DicHead::remove(std::string_view key, Operand& out) {
  std::unique_ptr<DicNode> node;
  if (!index_) {
    size_t p = position(key, 0);
    if (p == kNone) return false;
    node = std::move(nodes_[p]);
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(p));
  } else {
    const uint32_t h = hashKey(key);
    auto& table = index_->table;
    size_t slot = h & index_->mask();
    while (table[slot].pos1 != 0 &&
           !(table[slot].hash == h && nodes_[table[slot].pos1 - 1]->key == key))
      slot = (slot + 1) & index_->mask();
    if (table[slot].pos1 == 0) return false;
    size_t p = table[slot].pos1 - 1;
    index_->erase(slot);
    node = std::move(nodes_[p]);
    ++index_->dead;
    while (!nodes_.empty() && !nodes_.back()) {
      nodes_.pop_back();
      --index_->dead;
    }
    if (index_->dead > kLinearMax && index_->dead * 2 > nodes_.size()) compact();
  }
  // Last: releasing out's old value may destroy the body this head is in.
  out = std::move(node->value);
  node->value.type = ExprType::Invalid;
  return true;
}

void DicHead::popLast(Operand& out) {
  while (!nodes_.empty() && !nodes_.back()) {
    nodes_.pop_back();
    --index_->dead;  // only an indexed dictionary has null places
  }
  if (nodes_.empty()) {
    out = Operand{};
    return;
  }
  if (index_) {
    std::string_view key = nodes_.back()->key;
    const uint32_t h = hashKey(key);
    size_t slot = h & index_->mask();
    while (index_->table[slot].pos1 != nodes_.size()) slot = (slot + 1) & index_->mask();
    index_->erase(slot);
  }
  std::unique_ptr<DicNode> node = std::move(nodes_.back());
  nodes_.pop_back();
  out = std::move(node->value);
  node->value.type = ExprType::Invalid;
}

void DicHead::clear() {
  // The entries die after the head is empty, so nothing can see it half done.
  auto oldNodes = std::move(nodes_);
  nodes_.clear();
  index_.reset();
}

// ---- primitives over Operand keys ----

namespace values_detail {

bool keyView(const Operand& key, char (&buf)[16], std::string_view& out) {
  if (key.type == ExprType::String) {
    out = textOf(key);
    return true;
  }
  if (key.type == ExprType::Integer) {
    auto res = std::to_chars(buf, buf + sizeof buf, key.num);
    out = std::string_view(buf, static_cast<size_t>(res.ptr - buf));
    return true;
  }
  return false;
}

}  // namespace values_detail

using values_detail::keyView;

bool operandKey(const Operand& key, std::string& out) {
  char buf[16];
  std::string_view k;
  if (!keyView(key, buf, k)) return false;
  out.assign(k);
  return true;
}

Operand* dictFind(DicHead& head, const Operand& key, bool create) {
  char buf[16];
  std::string_view k;
  if (!keyView(key, buf, k)) return nullptr;
  return head.find(k, create);
}

void dictGet(const DicHead& head, const Operand& key, Operand& e) {
  char buf[16];
  std::string_view k;
  const Operand* v = keyView(key, buf, k) ? head.find(k) : nullptr;
  if (v)
    e = *v;
  else
    e = makeUndefined();
}

void dictGet(const DicHead& head, std::string_view key, Operand& e) {
  const Operand* v = head.find(key);
  if (v)
    e = *v;
  else
    e = makeUndefined();
}

void dictPut(DicHead& head, std::string_view key, const Operand& v) {
  if (v.type == ExprType::Invalid) return;
  *head.find(key, true) = v;
}

void dictPut(DicHead& head, std::string_view key, Operand&& v) {
  if (v.type == ExprType::Invalid) return;
  *head.find(key, true) = std::move(v);
}

void dictRemove(DicHead& head, const Operand& key, Operand& e) {
  char buf[16];
  std::string_view k;
  Operand out;
  if (keyView(key, buf, k)) head.remove(k, out);
  e = std::move(out);
}

void dictPopLast(Operand& e, DicHead& head) {
  Operand out;
  head.popLast(out);
  e = std::move(out);
}

ListBody dictKeys(const DicHead& head) {
  ListBody keys;
  keys.reserve(static_cast<size_t>(head.count()));
  for (int32_t i = 0; i < head.count(); ++i) keys.emplace_back(makeStr(head.at(i).key));
  return keys;
}

void dictClear(DicHead& head) { head.clear(); }

bool dictEqual(const DicHead& a, const DicHead& b) { return values_detail::dictEqualAt(a, b, 0); }

DicHead dictUnion(const DicHead& a, const DicHead& b) {
  DicHead r;
  for (int32_t i = 0; i < a.count(); ++i) dictPut(r, a.at(i).key, a.at(i).value);
  for (int32_t i = 0; i < b.count(); ++i) dictPut(r, b.at(i).key, b.at(i).value);
  return r;
}

namespace {

// An entry of a is "in" b when b holds the same key with an equal value.
DicHead dictFilter(const DicHead& a, const DicHead& b, bool keepShared) {
  DicHead r;
  for (int32_t i = 0; i < a.count(); ++i) {
    const DicNode& n = a.at(i);
    const Operand* other = b.find(n.key);
    bool shared = other && exprEqual(n.value, *other);
    if (shared == keepShared) dictPut(r, n.key, n.value);
  }
  return r;
}

}  // namespace

DicHead dictDifference(const DicHead& a, const DicHead& b) { return dictFilter(a, b, false); }

DicHead dictIntersection(const DicHead& a, const DicHead& b) { return dictFilter(a, b, true); }

}  // namespace zentril
