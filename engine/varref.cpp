// Variable references: parsing, reading and storing through selectors.
#include "engine/varref.h"

#include <algorithm>

#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"

namespace zentril {

namespace {

// Bounds how deeply a key that is itself a list or dictionary is unfolded, so a key container
// holding itself ends as a failed store instead of endless recursion.
constexpr int kMaxKeyDepth = 1000;

// The keys of a group, snapshotted so that stores into the container that
// also serves as a key cannot disturb the walk.
std::vector<Operand> keysOfGroup(const Operand& group) {
  std::vector<Operand> keys;
  // A group that is not a List yields no keys and is then handled like an empty selector.
  if (!group.isList()) return keys;
  keys.reserve(group.pobj->list.size());
  for (const ListSlot& s : group.pobj->list)
    if (!s.isHole()) keys.push_back(*s.node);
  return keys;
}

// Unfolds a container used as a key: a list gives its filled slots, a dictionary its values, not
// its keys, in stored order, and any other value gives nothing.
std::vector<Operand> keysOfContainer(const Operand& k) {
  std::vector<Operand> keys;
  if (k.isList()) {
    for (const ListSlot& s : k.pobj->list)
      if (!s.isHole()) keys.push_back(*s.node);
  } else if (k.isDict()) {
    for (int32_t i = 0; i < k.pobj->dict.count(); ++i) keys.push_back(k.pobj->dict.at(i).value);
  }
  return keys;
}

// A string about to change in place gets its own body first: strings behave
// as values, so other holders keep their text.
std::string& ownString(Operand& target) {
  if (target.pobj->nref > 1) strExpr(target, std::string(target.str()));
  return target.str();
}

// Walks the selector groups of one VarRef, applying group gi to target, and writes v_ where the
// last group lands, changing strings, lists and dictionaries in place. Every false return from
// storeAt follows a message already given; nestedFailed_ carries that fact back up so no outer
// level adds a second message.
class Storer {
 public:
  Storer(const VarRef& ref, const Operand& v) : ref_(ref), v_(v) {}

  bool storeAt(Operand& target, size_t gi) {
    // After one reported failure every further store in the walk is abandoned.
    if (nestedFailed_) return false;
    if (gi >= ref_.keys.size()) {
      target = v_;
      return true;
    }
    switch (target.type) {
      case ExprType::String:
      case ExprType::Dictionary:
      case ExprType::List: break;
      default:
        scriptError("\"" + varRefText(ref_, static_cast<int>(gi)) + W("\" é do tipo \"") +
                    std::string(typeName(target.type)) + W("\", não é indexável"));
        return false;
    }
    if (target.isStr() && !v_.isInt() && !v_.isStr()) {
      scriptError(W("Valor a ser atribuído é incompatível com uma cadeia"));
      return false;
    }
    const Operand& group = ref_.keys[gi];
    std::vector<Operand> keys = keysOfGroup(group);
    // An empty selector appends: a string gets the replacement text, a list gets a new Undefined
    // element that the remaining groups then store into, and a dictionary is left as it is with
    // the store counted as done.
    if (keys.empty()) {
      if (target.isStr()) {
        ownString(target) += replacement();
      } else if (target.isList()) {
        ListBody& list = target.pobj->list;
        listAppend(list, makeUndefined());
        Operand hold = target;  // keep the list alive while storing into it
        return storeNested(*list.back().node, gi);
      }
      return true;
    }
    // Each key of the group is stored in turn, so a group holding 1 and 3 stores at both; the
    // first failing key stops the rest.
    Operand hold = target;
    for (const Operand& k : keys) {
      if (!storeKey(target, k, gi, 0)) {
        if (nestedFailed_) return false;  // reported deeper down
        scriptError(W("Índice inválido: \"") + exprToText(group) + "\" para \"" +
                    varRefText(ref_, static_cast<int>(gi)) + "\"");
        return false;
      }
    }
    return true;
  }

 private:
  // ref_ and v_ are references, so both must outlive the Storer; assignVarRef hands it a local
  // copy of the value.
  const VarRef& ref_;
  const Operand& v_;
  bool nestedFailed_ = false;

  // The text a store into a string writes: an integer from 0 to 255 becomes the one character of
  // that code, any other integer a blank, and a string its own text.
  std::string replacement() const {
    if (v_.isInt()) return std::string(1, (v_.num >= 0 && v_.num <= 255) ? static_cast<char>(v_.num) : ' ');
    return v_.str();
  }

  // A list or dictionary key is unfolded and each inner key stored in turn, recursively; a plain
  // key is then handled according to the target's type.
  bool storeKey(Operand& target, const Operand& k, size_t gi, int depth) {
    if (depth > kMaxKeyDepth) return false;
    if (k.isDict() || k.isList()) {
      for (const Operand& inner : keysOfContainer(k))
        if (!storeKey(target, inner, gi, depth + 1)) return false;
      return true;
    }
    if (target.isStr()) return storeStringKey(target, k);
    if (target.isDict()) return storeDictKey(target, k, gi);
    return storeListKey(target, k, gi);
  }

  // String positions start at 1, so "abc" takes integer keys 1 to 3; a key outside that range or
  // of another type fails. The replacement may be empty or several characters, so the string can
  // shrink or grow.
  bool storeStringKey(Operand& target, const Operand& k) {
    const int64_t len = static_cast<int64_t>(target.str().size());
    if (k.isInt()) {
      if (k.num < 1 || k.num > len) return false;
      ownString(target).replace(static_cast<size_t>(k.num - 1), 1, replacement());
      return true;
    }
    if (k.type == ExprType::Range) {
      // A range is normalised to lo..hi and both ends must lie in the string. A string value
      // replaces the span whatever its length, a character code fills it, and a descending range
      // reverses the text: "abcde" with [4:2] given "xyz" becomes "azyxe".
      const int64_t lo = std::min(k.num, k.num2), hi = std::max(k.num, k.num2);
      if (lo < 1 || hi > len) return false;
      std::string text;
      if (v_.isInt())
        text.assign(static_cast<size_t>(hi - lo + 1), replacement()[0]);
      else
        text = v_.str();
      if (k.num2 < k.num) std::reverse(text.begin(), text.end());
      ownString(target).replace(static_cast<size_t>(lo - 1), static_cast<size_t>(hi - lo + 1), text);
      return true;
    }
    return false;
  }

  bool isLast(size_t gi) const { return gi + 1 == ref_.keys.size(); }

  bool storeDictEntry(Operand& target, const std::string& key, size_t gi) {
    // A missing cell fails this key with no message of its own, so storeAt reports it as an
    // invalid index.
    Operand* cell = target.pobj->dict.find(key, isLast(gi));
    if (!cell) return false;
    return storeNested(*cell, gi);
  }

  // Marks the failure as reported, so storeAt adds no invalid-index message of its own and the
  // rest of the walk stops.
  bool reportedFailure() {
    nestedFailed_ = true;
    return false;
  }

  // A failure deeper down has reported its own message already.
  bool storeNested(Operand& cell, size_t gi) {
    if (storeAt(cell, gi + 1)) return true;
    nestedFailed_ = true;
    return false;
  }

  bool storeDictKey(Operand& target, const Operand& k, size_t gi) {
    // Dictionary keys are text: integer 5 addresses key "5", and a range in either direction
    // addresses each key from lo up to hi once rangeFits accepts lo and hi.
    if (k.isInt()) return storeDictEntry(target, std::to_string(k.num), gi);
    if (k.isStr()) return storeDictEntry(target, k.str(), gi);
    if (k.type == ExprType::Range) {
      const int64_t lo = std::min(k.num, k.num2), hi = std::max(k.num, k.num2);
      if (!rangeFits(lo, hi, true)) return reportedFailure();
      for (int64_t i = lo; i <= hi; ++i)
        if (!storeDictEntry(target, std::to_string(i), gi)) return false;
      return true;
    }
    return false;
  }

  // List positions start at 0. A hole at an existing position fails. A position at or past the end
  // appends v_ as one new element, in the last group only, so index 10 on a 3-element list fills
  // position 3.
  bool storeListIndex(Operand& target, int64_t i, size_t gi) {
    ListBody& list = target.pobj->list;
    if (i < 0) return false;
    if (i < static_cast<int64_t>(list.size())) {
      ListSlot& slot = list[static_cast<size_t>(i)];
      if (slot.isHole()) return false;
      return storeNested(*slot.node, gi);
    }
    if (!isLast(gi)) return false;
    listAppend(list, v_);
    return true;
  }

  bool storeListKey(Operand& target, const Operand& k, size_t gi) {
    if (k.isInt()) return storeListIndex(target, k.num, gi);
    if (k.isStr()) {
      int32_t i = 0;
      // A string key is read as a whole number by textToInt, so "2" and "$A" select positions 2
      // and 10; any other text fails.
      if (!textToInt(k.str(), i)) return false;
      return storeListIndex(target, i, gi);
    }
    if (k.type != ExprType::Range) return false;
    const int64_t lo = std::min(k.num, k.num2), hi = std::max(k.num, k.num2);
    ListBody& list = target.pobj->list;
    // A list stored through a range in the last group splices: slots lo through hi, clipped to the
    // list's end, are replaced by the value's filled elements, reversed for a descending range, so
    // [a,b,c,d] with [1:2] given [x,y,z] becomes [a,x,y,z,d]. lo must be an existing position.
    if (v_.isList() && isLast(gi)) {
      const int64_t count = static_cast<int64_t>(list.size());
      if (lo < 0 || lo >= count) return false;
      // Copy first: the value may be this very list.
      std::vector<Operand> items;
      for (const ListSlot& s : v_.pobj->list)
        if (!s.isHole()) items.push_back(*s.node);
      if (k.num2 < k.num) std::reverse(items.begin(), items.end());
      const int64_t last = std::min(hi, count - 1);
      list.erase(list.begin() + lo, list.begin() + last + 1);
      ListBody inserted;
      inserted.reserve(items.size());
      for (const Operand& item : items) inserted.emplace_back(item);
      list.insert(list.begin() + lo, std::make_move_iterator(inserted.begin()),
                  std::make_move_iterator(inserted.end()));
      return true;
    }
    // Positions past the end append one element each: bound the walk.
    if (lo < 0) return false;
    // Otherwise each position is stored on its own. In the last group, positions past the end
    // append one by one, so a 2-element list with [0:5] ends with 6 elements; in any other group
    // the walk stops at the list's size, that position fails, and the range must lie inside the
    // list.
    const int64_t last = std::min<int64_t>(hi, static_cast<int64_t>(list.size()) + (isLast(gi) ? hi - lo : 0));
    if (!rangeFits(lo, last, false)) return reportedFailure();
    for (int64_t i = lo; i <= last; ++i)
      if (!storeListIndex(target, i, gi)) return false;
    return true;
  }
};

}  // namespace

// Clears ref, then reads a name and its selector groups starting at the current token. A native or
// user function name is accepted only with allowFunction and returns at once with no selectors
// read; a name not yet defined becomes a variable here.
bool parseVarRef(VarRef& ref, bool allowFunction) {
  freeVarRef(ref);
  if (tok.kind != TokenKind::Ident) {
    scriptError("Esperava um identificador");
    return false;
  }
  SymtbEntry* sym = resolveName(true);
  if (!sym) return false;
  if ((sym->kind == SymKind::Native || sym->kind == SymKind::UserFunction) && allowFunction) {
    ref.sym = sym;
    return true;
  }
  if (sym->kind == SymKind::Undefined) {
    sym->kind = SymKind::Variable;
  } else if (sym->kind != SymKind::Variable) {
    scriptError("\"" + sym->name + W("\" é um identificador de ") + kindName(sym->kind) +
                W("; não pode ser nome de variável"));
    return false;
  }
  ref.sym = sym;
  nextToken();
  while (tok.kind == TokenKind::Dot || tok.kind == TokenKind::LBracket) {
    Operand group;
    parseSelectorGroup(group);
    ref.keys.push_back(std::move(group));
  }
  return true;
}

bool isSimpleVarRef(const VarRef& ref) { return ref.sym && ref.keys.empty(); }

// The variable's value is read into e and then narrowed group by group with selectInPlace; with no
// symbol, e stays cleared.
void readVarRef(const VarRef& ref, Operand& e) {
  clearExpr(e);
  if (!ref.sym) return;
  e = varCell(*ref.sym).value;
  for (const Operand& group : ref.keys) selectInPlace(e, group);
}

bool assignVarRef(const VarRef& ref, const Operand& v) {
  if (!ref.sym) return false;
  VarCell& cell = varCell(*ref.sym);
  // A variable currently serving as a loop iterator, marked by iter 0 or more, refuses every
  // store, whole or through selectors.
  if (cell.iter >= 0) {
    scriptError("Tentativa de modificar o iterador " + ref.sym->name);
    return false;
  }
  if (ref.keys.empty()) {
    cell.value = v;
    return true;
  }
  const Operand value = v;  // v may live inside the target
  Storer storer(ref, value);
  return storer.storeAt(cell.value, 0);
}

void freeVarRef(VarRef& ref) {
  ref.sym = nullptr;
  ref.keys.clear();
}

std::string varRefText(const VarRef& ref, int upTo) {
  if (!ref.sym) return {};
  std::string text = ref.sym->name;
  // An upTo beyond the number of groups prints them all.
  const size_t n = upTo < 0 ? ref.keys.size() : std::min(ref.keys.size(), static_cast<size_t>(upTo));
  for (size_t i = 0; i < n; ++i) text += exprToText(ref.keys[i]);
  return text;
}

}  // namespace zentril
