// Value model: counted bodies, construction, conversion, equality, cloning.
//
// An Operand is a small value type. String, Dictionary and List values share
// one heap ObjRec through ObjPtr (intrusive count nref): copying shares,
// releasing the last share destroys. Two decisions matter here:
//  - Destruction never recurses. A body whose count drops to zero while
//    another body is being destroyed is queued (pendingNext) and destroyed by
//    the outermost release, so a list nested a million levels deep is freed
//    in constant stack.
//  - Printing, equality and cloning do recurse, so they stop at
//    kMaxValueDepth and recognise a container met again inside itself
//    (L[] := L builds such a list). Cloning maps such a container to its own
//    copy, so the copy has the same shape. A cycle is never freed by plain
//    counting: the collector of cycles.h finds and frees them.
#include "engine/values.h"

#include <new>
#include <utility>

#include "engine/cycles.h"
#include "engine/values_internal.h"

namespace zentril {

using values_detail::textOf;

int32_t dictNodeCount = 0;
int32_t listNodeCount = 0;
int32_t objNodeCount = 0;

void resetNodeCounters() {
  dictNodeCount = 0;
  listNodeCount = 0;
  objNodeCount = 0;
}

namespace {

ObjRec* pendingHead = nullptr;  // bodies waiting to be destroyed
bool draining = false;

const ListBody& listOf(const Operand& e) {
  static const ListBody empty;
  return e.pobj && e.pobj->kind == ExprType::List ? e.pobj->list : empty;
}

const DicHead& dictOf(const Operand& e) {
  static const DicHead empty;
  return e.pobj && e.pobj->kind == ExprType::Dictionary ? e.pobj->dict : empty;
}

// A new body of the kind, or nullptr when memory is exhausted.
ObjRec* newBody(ExprType kind) { return new (std::nothrow) ObjRec(kind); }

void setBody(Operand& e, ExprType type, ObjRec* body) {
  if (!body) {
    clearExpr(e);
    return;
  }
  ObjPtr p(body);
  e.type = type;
  e.num = 0;
  e.num2 = 0;
  e.pobj = std::move(p);
}

}  // namespace

void releaseObj(ObjRec* p) noexcept {
  if (--p->nref != 0) return;
  if (isContainer(p->kind)) forgetContainer(p);
  p->pendingNext = pendingHead;
  pendingHead = p;
  if (draining) return;
  draining = true;
  while (pendingHead) {
    ObjRec* q = pendingHead;
    pendingHead = q->pendingNext;
    delete q;
  }
  draining = false;
}

ObjRec::ObjRec(ExprType bodyKind) : kind(bodyKind) {
  switch (kind) {
    case ExprType::Dictionary: new (&dict) DicHead(); break;
    case ExprType::List: new (&list) ListBody(); break;
    default: new (&str) std::string(); break;
  }
  if (isContainer(kind)) rememberContainer(this);
  ++objNodeCount;
}

ObjRec::~ObjRec() {
  switch (kind) {
    case ExprType::Dictionary: dict.~DicHead(); break;
    case ExprType::List: list.~ListBody(); break;
    default: str.~basic_string(); break;
  }
  --objNodeCount;
}

ListNode::ListNode() { ++listNodeCount; }
ListNode::ListNode(const Operand& v) : Operand(v) { ++listNodeCount; }
ListNode::ListNode(Operand&& v) noexcept : Operand(std::move(v)) { ++listNodeCount; }
ListNode::ListNode(const ListNode& o) : Operand(o) { ++listNodeCount; }
ListNode::~ListNode() { --listNodeCount; }

ListSlot::ListSlot(const Operand& v) : node(std::make_unique<ListNode>(v)) {}
ListSlot::ListSlot(Operand&& v) : node(std::make_unique<ListNode>(std::move(v))) {}
ListSlot::~ListSlot() = default;

DicNode::DicNode() { ++dictNodeCount; }
DicNode::~DicNode() { --dictNodeCount; }

const std::string& Operand::str() const { return textOf(*this); }

std::string& Operand::str() {
  if (!pobj && type == ExprType::String) pobj = ObjPtr(new ObjRec(ExprType::String));
  if (pobj && pobj->kind == ExprType::String) return pobj->str;
  static std::string nobodys;  // what a wrong-typed caller writes is lost
  nobodys.clear();
  return nobodys;
}

std::string_view typeName(ExprType t) {
  switch (t) {
    case ExprType::Invalid: break;
    case ExprType::Undefined: return "indefinido";
    case ExprType::Integer: return "inteiro";
    case ExprType::Range: return "faixa";
    case ExprType::String: return "cadeia";
    case ExprType::Dictionary: return "dicion\xE1rio";
    case ExprType::List: return "lista";
  }
  return "inv\xE1lido";
}

// ---- construction and release ----


void newExpr(Operand& e, ExprType type) {
  switch (type) {
    case ExprType::String:
    case ExprType::Dictionary:
    case ExprType::List:
      setBody(e, type, newBody(type));
      return;
    case ExprType::Integer:
      e.pobj.reset();
      e.type = type;
      e.num = 0;
      return;
    default:
      e.pobj.reset();
      e.type = type;
      return;
  }
}


void rangeExpr(Operand& e, int32_t first, int32_t last) {
  e.pobj.reset();
  e.type = ExprType::Range;
  e.num = first;
  e.num2 = last;
}

void strExpr(Operand& e, std::string text) {
  ObjRec* body = newBody(ExprType::String);
  if (body) body->str = std::move(text);
  setBody(e, ExprType::String, body);
}

void listExpr(Operand& e, ListBody elements) {
  ObjRec* body = newBody(ExprType::List);
  if (body) body->list = std::move(elements);
  setBody(e, ExprType::List, body);
}

void dictExpr(Operand& e, DicHead head) {
  ObjRec* body = newBody(ExprType::Dictionary);
  if (body) body->dict = std::move(head);
  setBody(e, ExprType::Dictionary, body);
}

void stringsToListExpr(Operand& e, const std::vector<std::string>& texts) {
  ListBody list;
  list.reserve(texts.size());
  for (const std::string& t : texts) list.emplace_back(makeStr(t));
  listExpr(e, std::move(list));
}

void stringsToListExpr(Operand& e, std::vector<std::string>&& texts) {
  ListBody list;
  list.reserve(texts.size());
  for (std::string& t : texts) list.emplace_back(makeStr(std::move(t)));
  listExpr(e, std::move(list));
}

void copyExpr(Operand& dst, const Operand& src) { dst = src; }

void freeExpr(Operand& e) { clearExpr(e); }


Operand makeStr(std::string text) {
  Operand e;
  strExpr(e, std::move(text));
  return e;
}


Operand makeRange(int32_t first, int32_t last) {
  Operand e;
  rangeExpr(e, first, last);
  return e;
}

Operand makeList(ListBody elements) {
  Operand e;
  listExpr(e, std::move(elements));
  return e;
}

Operand makeDict(DicHead head) {
  Operand e;
  dictExpr(e, std::move(head));
  return e;
}

// ---- cloning ----

namespace {

// The containers being copied, outermost first, with their copies.
using ClonePath = std::vector<std::pair<const ObjRec*, ObjRec*>>;

void cloneAt(Operand& dst, const Operand& src, int depth, ClonePath& path);

// The copy already under way for src, or nullptr.
ObjRec* copyInProgress(const ClonePath& path, const ObjRec* src) {
  for (const auto& [from, to] : path)
    if (from == src) return to;
  return nullptr;
}

void cloneContainer(Operand& dst, const Operand& src, int depth, ClonePath& path) {
  if (!src.pobj || depth >= kMaxValueDepth) {
    dst = src;
    return;
  }
  if (ObjRec* again = copyInProgress(path, src.pobj.get())) {
    ++again->nref;
    dst.type = src.type;
    dst.pobj = ObjPtr(again);
    return;
  }
  ObjPtr body(new ObjRec(src.type));
  path.emplace_back(src.pobj.get(), body.get());
  if (src.type == ExprType::List) {
    const ListBody& from = src.pobj->list;
    ListBody& to = body->list;
    to.reserve(from.size());
    for (const ListSlot& s : from) {
      if (!s.node) continue;  // holes are dropped
      Operand c;
      cloneAt(c, *s.node, depth + 1, path);
      to.emplace_back(std::move(c));
    }
  } else {
    const DicHead& from = src.pobj->dict;
    for (int32_t i = 0; i < from.count(); ++i) {
      const DicNode& n = from.at(i);
      Operand c;
      cloneAt(c, n.value, depth + 1, path);
      dictPut(body->dict, n.key, std::move(c));
    }
  }
  path.pop_back();
  dst.type = src.type;
  dst.num = 0;
  dst.num2 = 0;
  dst.pobj = std::move(body);
}

void cloneAt(Operand& dst, const Operand& src, int depth, ClonePath& path) {
  switch (src.type) {
    case ExprType::String:
      strExpr(dst, textOf(src));
      return;
    case ExprType::List:
    case ExprType::Dictionary:
      cloneContainer(dst, src, depth, path);
      return;
    default:
      dst = src;
      return;
  }
}

}  // namespace

void cloneExpr(Operand& dst, const Operand& src) {
  ClonePath path;
  Operand out;
  cloneAt(out, src, 0, path);
  dst = std::move(out);
}

// ---- conversion and tests ----

ExprType toIntExpr(Operand& e) {
  if (e.type == ExprType::String) {
    int32_t n = 0;
    if (textToInt(textOf(e), n))
      intExpr(e, n);
    else
      clearExpr(e);
  }
  return e.type;
}

ExprType toStrExpr(Operand& e) {
  if (e.type != ExprType::Invalid && e.type != ExprType::String) strExpr(e, exprToText(e));
  return e.type;
}

bool exprIsTrue(const Operand& e) {
  switch (e.type) {
    case ExprType::Integer: return e.num != 0;
    case ExprType::Range: return true;
    case ExprType::String: return !textOf(e).empty();
    case ExprType::Dictionary: return dictOf(e).count() > 0;
    case ExprType::List: return !listOf(e).empty();
    default: return false;
  }
}

namespace values_detail {

bool equalAt(const Operand& a, const Operand& b, int depth) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case ExprType::Undefined: return true;
    case ExprType::Integer: return a.num == b.num;
    case ExprType::Range: return a.num == b.num && a.num2 == b.num2;
    case ExprType::String: return textOf(a) == textOf(b);
    case ExprType::Dictionary:
      return depth < kMaxValueDepth && dictEqualAt(dictOf(a), dictOf(b), depth + 1);
    case ExprType::List:
      return depth < kMaxValueDepth && listEqualAt(listOf(a), listOf(b), depth + 1);
    default: return false;
  }
}

bool listEqualAt(const ListBody& a, const ListBody& b, int depth) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const ListNode* x = a[i].node.get();
    const ListNode* y = b[i].node.get();
    if (!x || !y) {
      if (x || y) return false;
    } else if (!equalAt(*x, *y, depth)) {
      return false;
    }
  }
  return true;
}

// Only Integer, String, Dictionary and List values can compare equal inside
// dictionaries; an undefined or range value makes them differ.
bool dictEqualAt(const DicHead& a, const DicHead& b, int depth) {
  if (a.count() != b.count()) return false;
  for (int32_t i = 0; i < a.count(); ++i) {
    const DicNode& n = a.at(i);
    const Operand* other = b.find(n.key);
    if (!other || other->type != n.value.type) return false;
    switch (n.value.type) {
      case ExprType::Integer:
      case ExprType::String:
      case ExprType::Dictionary:
      case ExprType::List:
        if (!equalAt(n.value, *other, depth)) return false;
        break;
      default: return false;
    }
  }
  return true;
}

}  // namespace values_detail

bool exprEqual(const Operand& a, const Operand& b) { return values_detail::equalAt(a, b, 0); }

}  // namespace zentril
