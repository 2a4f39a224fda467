// Values of the language. An Operand holds an integer or a range directly
// and a string, dictionary or list through a shared, reference-counted
// ObjRec, whose body holds only what its kind needs. Copying an Operand shares the body (nref + 1); destroying or
// releasing it drops the share and destroys the body at zero. Containers are
// therefore changed in place for every holder; commands that must not do so
// take a private copy with cloneExpr first.
//
// Three counters (dictNodeCount, listNodeCount, objNodeCount) follow the live
// dictionary entries, list elements and bodies for the symbol dump. They are
// kept by the constructors and destructors of DicNode, ListNode and ObjRec,
// so no code path can make them drift.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zentril {

enum class ExprType : uint8_t {
  Invalid = 0,
  Undefined = 1,
  Integer = 2,
  Range = 3,
  String = 4,
  Dictionary = 5,
  List = 6,
};

// "inválido", "indefinido", "inteiro", "faixa", "cadeia", "dicionário", "lista".
std::string_view typeName(ExprType t);

struct ObjRec;

// Intrusive shared pointer to an ObjRec (its nref is the share count).
class ObjPtr {
 public:
  ObjPtr() = default;
  explicit ObjPtr(ObjRec* adopt) : p_(adopt) {}  // takes over one reference
  ObjPtr(const ObjPtr& o);
  ObjPtr(ObjPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ObjPtr& operator=(const ObjPtr& o);
  ObjPtr& operator=(ObjPtr&& o) noexcept;
  ~ObjPtr();
  ObjRec* get() const { return p_; }
  ObjRec* operator->() const { return p_; }
  ObjRec& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset();

 private:
  ObjRec* p_ = nullptr;
};

// Drops one reference; the body is destroyed at zero. Bodies that die while
// another is being destroyed are queued and destroyed one after the other,
// so releasing a deeply nested value never recurses.
void releaseObj(ObjRec* p) noexcept;

struct Operand {
  ExprType type = ExprType::Invalid;
  int32_t num = 0;   // Integer value, or first bound of a Range
  int32_t num2 = 0;  // last bound of a Range
  ObjPtr pobj;       // String, Dictionary, List

  bool isInvalid() const { return type == ExprType::Invalid; }
  bool isInt() const { return type == ExprType::Integer; }
  bool isStr() const { return type == ExprType::String; }
  bool isList() const { return type == ExprType::List; }
  bool isDict() const { return type == ExprType::Dictionary; }
  // The text of a String (callers check the type first; any other value
  // gives an empty text that is nobody's).
  const std::string& str() const;
  std::string& str();
};

// One list element record: a heap Operand counted in listNodeCount from its
// construction to its destruction.
struct ListNode final : Operand {
  ListNode();
  explicit ListNode(const Operand& v);
  explicit ListNode(Operand&& v) noexcept;
  ListNode(const ListNode& o);
  ListNode& operator=(const ListNode& o) {
    Operand::operator=(o);
    return *this;
  }
  using Operand::operator=;
  ~ListNode();
};

// One list element: a value, or a hole (no element record) that operations
// skip and that prints as "?".
struct ListSlot {
  std::unique_ptr<ListNode> node;
  ListSlot() = default;
  explicit ListSlot(const Operand& v);
  explicit ListSlot(Operand&& v);
  ListSlot(ListSlot&&) noexcept = default;
  ListSlot& operator=(ListSlot&&) noexcept = default;
  ~ListSlot();
  bool isHole() const { return !node; }
};
using ListBody = std::vector<ListSlot>;

// One dictionary entry; kept in insertion order. The key must not change
// while the entry is in a dictionary (the hash index refers to it).
struct DicNode {
  std::string key;
  Operand value;
  DicNode();
  ~DicNode();
  DicNode(const DicNode&) = delete;
  DicNode& operator=(const DicNode&) = delete;
};

// Dictionary: entries in insertion order with a hash index on the keys.
// Small dictionaries are searched linearly; once one grows past a handful of
// entries it gets an open-addressing index. Removing from an indexed
// dictionary leaves an empty place that is squeezed out later (on the next
// positional access or when they pile up), so removal stays O(1).
class DicHead {
 public:
  DicHead();
  ~DicHead();
  DicHead(DicHead&&) noexcept;
  DicHead& operator=(DicHead&&) noexcept;
  int32_t count() const { return static_cast<int32_t>(nodes_.size() - dead()); }
  // The i-th entry in insertion order (0 <= i < count).
  DicNode& at(int32_t i) {
    if (index_) compact();
    return *nodes_[static_cast<size_t>(i)];
  }
  const DicNode& at(int32_t i) const {
    if (index_) compact();
    return *nodes_[static_cast<size_t>(i)];
  }
  // Value cell of key; appended (value Invalid) when absent and create is set.
  Operand* find(std::string_view key, bool create);
  const Operand* find(std::string_view key) const;
  // Removes the entry, handing its value out; false when absent.
  bool remove(std::string_view key, Operand& out);
  // Removes the last entry, handing its value out (dictionary not empty).
  void popLast(Operand& out);
  void clear();

 private:
  // Places emptied by remove() are null until compact() squeezes them out
  // (only an indexed dictionary has them; the index counts them); the index
  // stores positions in nodes_, remapped by compact().
  mutable std::vector<std::unique_ptr<DicNode>> nodes_;
  struct Index;
  mutable std::unique_ptr<Index> index_;  // built once the dictionary grows
  void reindex();
  void compact() const;
  size_t dead() const;
  // Place of key in nodes_ or -1; hash is used only when indexed.
  size_t position(std::string_view key, uint32_t hash) const;
};

// The body of a String, Dictionary or List: only the member of its kind
// lives (48 bytes in all, where three members side by side took 112).
struct ObjRec {
  uint32_t nref = 1;
  const ExprType kind;
  // A list's or dictionary's place among the live containers (see cycles.h)
  // while the body lives; once its count has dropped to zero, its link in
  // the queue of bodies waiting to be destroyed.
  union {
    uint32_t gcSlot;
    ObjRec* pendingNext = nullptr;
  };
  union {
    std::string str;  // kind String
    DicHead dict;     // kind Dictionary
    ListBody list;    // kind List
  };
  explicit ObjRec(ExprType bodyKind);
  ~ObjRec();
  ObjRec(const ObjRec&) = delete;
  ObjRec& operator=(const ObjRec&) = delete;
};

// Reference counting is on every copy of a value: kept inline.
inline ObjPtr::ObjPtr(const ObjPtr& o) : p_(o.p_) {
  if (p_) ++p_->nref;
}
inline ObjPtr& ObjPtr::operator=(const ObjPtr& o) {
  ObjRec* n = o.p_;
  if (n) ++n->nref;  // before the release: o may live inside the old body
  ObjRec* old = p_;
  p_ = n;
  if (old) releaseObj(old);
  return *this;
}
inline ObjPtr& ObjPtr::operator=(ObjPtr&& o) noexcept {
  if (this != &o) {
    ObjRec* old = p_;
    p_ = o.p_;
    o.p_ = nullptr;
    if (old) releaseObj(old);
  }
  return *this;
}
inline ObjPtr::~ObjPtr() {
  if (p_) releaseObj(p_);
}
inline void ObjPtr::reset() {
  ObjRec* old = p_;
  p_ = nullptr;
  if (old) releaseObj(old);
}

extern int32_t dictNodeCount;
extern int32_t listNodeCount;
extern int32_t objNodeCount;
void resetNodeCounters();

// Construction and release. clearExpr and freeExpr both leave e Invalid and
// drop its share of a body.
void newExpr(Operand& e, ExprType type);
void rangeExpr(Operand& e, int32_t first, int32_t last);
void strExpr(Operand& e, std::string text);
void listExpr(Operand& e, ListBody elements);
void dictExpr(Operand& e, DicHead head);
void stringsToListExpr(Operand& e, const std::vector<std::string>& texts);
void stringsToListExpr(Operand& e, std::vector<std::string>&& texts);
void copyExpr(Operand& dst, const Operand& src);
void freeExpr(Operand& e);  // e becomes Invalid
// Deep copy. A container met again inside itself becomes the same reference
// inside the copy, so cyclic values copy without looping.
void cloneExpr(Operand& dst, const Operand& src);

// Convenience constructors.
Operand makeStr(std::string text);
Operand makeRange(int32_t first, int32_t last);
Operand makeList(ListBody elements = {});
Operand makeDict(DicHead head = {});

// Conversion and tests.
ExprType toIntExpr(Operand& e);
ExprType toStrExpr(Operand& e);
bool exprIsTrue(const Operand& e);
bool exprEqual(const Operand& a, const Operand& b);

// Whole-number reading: optional leading blanks, optional sign, decimal
// digits (must fit int32), or hex after "$", "x", "X", "0x", "0X" (at most
// 32 bits, read as a pattern). out is only written on success.
bool textToInt(std::string_view text, int32_t& out);

// Dictionary primitives. Keys given as Operands must be Strings or Integers.
bool operandKey(const Operand& key, std::string& out);
Operand* dictFind(DicHead& head, const Operand& key, bool create);
void dictGet(const DicHead& head, const Operand& key, Operand& e);
void dictGet(const DicHead& head, std::string_view key, Operand& e);
void dictPut(DicHead& head, std::string_view key, const Operand& v);
void dictPut(DicHead& head, std::string_view key, Operand&& v);
void dictRemove(DicHead& head, const Operand& key, Operand& e);
void dictPopLast(Operand& e, DicHead& head);
ListBody dictKeys(const DicHead& head);
void dictClear(DicHead& head);
bool dictEqual(const DicHead& a, const DicHead& b);
DicHead dictUnion(const DicHead& a, const DicHead& b);
DicHead dictDifference(const DicHead& a, const DicHead& b);
DicHead dictIntersection(const DicHead& a, const DicHead& b);

// List primitives (0-based).
void listGet(const ListBody& list, int32_t index, Operand& e);
void listGet(const ListBody& list, std::string_view index, Operand& e);
void listSet(ListBody& list, int32_t index, const Operand& v);
void listAppend(ListBody& list, const Operand& v);
void listAppend(ListBody& list, Operand&& v);
bool listInsert(ListBody& list, int32_t position, const Operand& v);
void listRemoveAt(ListBody& list, int32_t index, Operand& e);
int32_t listIndexOf(const ListBody& list, int32_t start, const Operand& v);
int32_t listFindText(const ListBody& list, int32_t start, std::string_view needle, bool ignoreCase,
                     bool partial);
int32_t listFindSublist(const ListBody& needle, const ListBody& hay);
bool listEqual(const ListBody& a, const ListBody& b);
ListBody listConcat(const ListBody& a, const ListBody& b);
ListBody listDifference(const ListBody& a, const ListBody& b);
ListBody listIntersection(const ListBody& a, const ListBody& b);
int32_t listCount(const ListBody& list);

std::vector<std::string> splitWords(std::string_view text);
// The n-th (1-based) word of splitWords(text), found without splitting the
// rest; a view with no data when n is below 1 or beyond the last word.
std::string_view nthWord(std::string_view text, int32_t n);
// The pieces are views into text.
std::vector<std::string_view> splitBy(std::string_view text, std::string_view separator);
std::string joinList(const ListBody& list, std::string_view separator);
std::string padText(std::string_view text, int32_t width);

// Value text. Containers nested deeper than kMaxValueDepth, or met again
// inside themselves, are written "...".
std::string exprToText(const Operand& e);
void appendExprText(std::string& out, const Operand& e);
std::string quoteDoubled(std::string_view text);

// Nesting depth beyond which printing, comparing and cloning stop descending
// (written "...", compared unequal, shared instead of copied).
inline constexpr int kMaxValueDepth = 1000;

// The small constructors run for nearly every value: inline.
inline void clearExpr(Operand& e) {
  e.pobj.reset();
  e.type = ExprType::Invalid;
}
inline void intExpr(Operand& e, int32_t n) {
  e.pobj.reset();
  e.type = ExprType::Integer;
  e.num = n;
  e.num2 = 0;
}
inline Operand makeInt(int32_t n) {
  Operand e;
  e.type = ExprType::Integer;
  e.num = n;
  return e;
}
inline Operand makeUndefined() {
  Operand e;
  e.type = ExprType::Undefined;
  return e;
}

}  // namespace zentril
