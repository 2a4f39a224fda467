// Lists and the text helpers that make or read them.
//
// A ListBody is a vector of slots; a slot owns one heap ListNode or is a hole.
// Elements live on the heap so that a reference to one stays valid while the
// vector grows (appending a list's own element to it is common). Difference
// and intersection of long lists look integers and strings up in hash sets
// instead of scanning the other list for each element.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "engine/values.h"
#include "engine/values_internal.h"
#include "platform/text.h"

namespace zentril {

using values_detail::textOf;

namespace {

// A negative start is read as 0, so listIndexOf(list, -3, v) searches from the first element; any
// other start is used as it is.
size_t startIndex(int32_t start) { return start < 0 ? 0 : static_cast<size_t>(start); }

// Two holes match each other, a hole never matches a value, and two values match when exprEqual
// says so.
bool slotsMatch(const ListSlot& a, const ListSlot& b) {
  if (!a.node || !b.node) return !a.node && !b.node;
  return exprEqual(*a.node, *b.node);
}

// Answers listIndexOf(b, 0, x) >= 0. Integers, strings, ranges and undefined
// values of a long list are found by hash; containers by comparison.
class Membership {
 public:
  // Below kHashFrom (16) elements no sets are built and contains() falls back to a linear
  // listIndexOf. strs_ keeps views into the texts of b and containers_ keeps pointers into b, so b
  // must outlive this object and stay unchanged while it is used. Holes are skipped.
  explicit Membership(const ListBody& b) : b_(b) {
    if (b.size() < kHashFrom) return;
    hashed_ = true;
    for (const ListSlot& s : b) {
      if (!s.node) continue;
      const Operand& v = *s.node;
      switch (v.type) {
        case ExprType::Integer: ints_.insert(v.num); break;
        case ExprType::String: strs_.insert(textOf(v)); break;
        case ExprType::Range: ranges_.insert(rangeKey(v)); break;
        case ExprType::Undefined: undefined_ = true; break;
        case ExprType::Dictionary:
        case ExprType::List: containers_.push_back(&v); break;
        default: break;  // Invalid equals nothing
      }
    }
  }

  // When hashed, an Invalid x gives false, since nothing was recorded for Invalid elements.
  // Containers are still compared one by one.
  bool contains(const Operand& x) const {
    if (!hashed_) return listIndexOf(b_, 0, x) >= 0;
    switch (x.type) {
      case ExprType::Integer: return ints_.count(x.num) != 0;
      case ExprType::String: return strs_.count(textOf(x)) != 0;
      case ExprType::Range: return ranges_.count(rangeKey(x)) != 0;
      case ExprType::Undefined: return undefined_;
      case ExprType::Dictionary:
      case ExprType::List:
        return std::any_of(containers_.begin(), containers_.end(),
                           [&x](const Operand* c) { return exprEqual(x, *c); });
      default: return false;
    }
  }

 private:
  static constexpr size_t kHashFrom = 16;
  // Packs the first bound into the high 32 bits and the last into the low 32, each as its 32-bit
  // pattern. For example, the range 1..3 becomes 0x0000000100000003.
  static uint64_t rangeKey(const Operand& r) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(r.num)) << 32) | static_cast<uint32_t>(r.num2);
  }
  const ListBody& b_;
  bool hashed_ = false;
  bool undefined_ = false;
  std::unordered_set<int32_t> ints_;
  std::unordered_set<std::string_view> strs_;
  std::unordered_set<uint64_t> ranges_;
  std::vector<const Operand*> containers_;
};

// Keeps the elements of a in their order, copying each into the result, so container bodies are
// shared rather than cloned. Holes in a are dropped and duplicates are kept. For example, a =
// [1,2,2,3] and b = [2] give [1,3] for difference and [2,2] for intersection.
ListBody listFilter(const ListBody& a, const ListBody& b, bool keepFound) {
  Membership inB(b);
  ListBody r;
  for (const ListSlot& s : a)
    if (s.node && inB.contains(*s.node) == keepFound) r.emplace_back(*s.node);
  return r;
}

}  // namespace

// An index that is negative, past the end or on a hole gives Undefined.
void listGet(const ListBody& list, int32_t index, Operand& e) {
  if (index >= 0 && static_cast<size_t>(index) < list.size() && list[static_cast<size_t>(index)].node)
    e = *list[static_cast<size_t>(index)].node;
  else
    e = makeUndefined();
}

// The index text is read with textToInt, so leading blanks, a sign and hex forms are accepted.
// Text that is not a whole number gives Undefined.
void listGet(const ListBody& list, std::string_view index, Operand& e) {
  int32_t i = 0;
  if (textToInt(index, i))
    listGet(list, i, e);
  else
    e = makeUndefined();
}

// A negative index changes nothing. An index at or past the end appends one element at the end
// without padding: setting index 10 of a 3-element list puts v at index 3. A hole gets a fresh
// element record.
void listSet(ListBody& list, int32_t index, const Operand& v) {
  if (index < 0) return;
  const auto i = static_cast<size_t>(index);
  if (i >= list.size())
    list.emplace_back(v);
  else if (list[i].node)
    *list[i].node = v;
  else
    list[i].node = std::make_unique<ListNode>(v);
}

void listAppend(ListBody& list, const Operand& v) { list.emplace_back(v); }

void listAppend(ListBody& list, Operand&& v) { list.emplace_back(std::move(v)); }

// The position is clamped into 0..size, so -1 inserts at the front and 99 appends. The result is
// true in every case.
bool listInsert(ListBody& list, int32_t position, const Operand& v) {
  const size_t at = std::min(startIndex(position), list.size());
  ListSlot slot(v);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(slot));
  return true;
}

// A hole is still erased, but it leaves out Invalid, as does an index out of range.
void listRemoveAt(ListBody& list, int32_t index, Operand& e) {
  Operand out;
  if (index >= 0 && static_cast<size_t>(index) < list.size()) {
    const auto i = static_cast<size_t>(index);
    if (list[i].node) out = std::move(static_cast<Operand&>(*list[i].node));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // Last: releasing e's old value may destroy the body the list is in.
  e = std::move(out);
}

// Returns the first index at or after start whose element equals v; holes are skipped.
int32_t listIndexOf(const ListBody& list, int32_t start, const Operand& v) {
  for (size_t i = startIndex(start); i < list.size(); ++i)
    if (list[i].node && exprEqual(*list[i].node, v)) return static_cast<int32_t>(i);
  return -1;
}

int32_t listFindText(const ListBody& list, int32_t start, std::string_view needle, bool ignoreCase,
                     bool partial) {
  if (!ignoreCase && !partial) {
    // The common search, an exact text: lengths first, then the last byte
    // (texts that differ often share their start), then the rest.
    const size_t size = needle.size();
    for (size_t i = startIndex(start); i < list.size(); ++i) {
      const ListNode* n = list[i].node.get();
      // Strings without a body are passed over here, while the general path below reads them as
      // empty text through textOf.
      if (!n || n->type != ExprType::String || !n->pobj) continue;
      const std::string& text = n->pobj->str;
      if (text.size() != size) continue;
      if (size == 0 || (text[size - 1] == needle[size - 1] && std::memcmp(text.data(), needle.data(), size) == 0))
        return static_cast<int32_t>(i);
    }
    return -1;
  }
  // With ignoreCase both the needle and each candidate are uppercased with UpCaseAccented. up is
  // one buffer reused for all candidates.
  const std::string upNeedle = ignoreCase ? UpCaseAccented(needle) : std::string();
  const std::string_view want = ignoreCase ? std::string_view(upNeedle) : needle;
  std::string up;
  for (size_t i = startIndex(start); i < list.size(); ++i) {
    const ListNode* n = list[i].node.get();
    if (!n || n->type != ExprType::String) continue;
    std::string_view text = textOf(*n);
    if (!partial && text.size() != needle.size()) continue;
    if (ignoreCase) {
      up = UpCaseAccented(text);
      text = up;
    }
    if (partial ? text.find(want) != std::string_view::npos : text == want)
      return static_cast<int32_t>(i);
  }
  return -1;
}

// Returns the first position in hay where the slots of needle match one by one, holes matching
// holes. For example, needle [2,3] in hay [1,2,3] gives 1, and an empty needle gives 0.
int32_t listFindSublist(const ListBody& needle, const ListBody& hay) {
  if (needle.empty()) return 0;
  if (hay.size() < needle.size()) return -1;
  for (size_t p = 0; p + needle.size() <= hay.size(); ++p) {
    size_t i = 0;
    while (i < needle.size() && slotsMatch(needle[i], hay[p + i])) ++i;
    if (i == needle.size()) return static_cast<int32_t>(p);
  }
  return -1;
}

bool listEqual(const ListBody& a, const ListBody& b) { return values_detail::listEqualAt(a, b, 0); }

ListBody listConcat(const ListBody& a, const ListBody& b) {
  ListBody r;
  r.reserve(a.size() + b.size());
  for (const ListSlot& s : a)
    if (s.node) r.emplace_back(*s.node);
  for (const ListSlot& s : b)
    if (s.node) r.emplace_back(*s.node);
  return r;
}

ListBody listDifference(const ListBody& a, const ListBody& b) { return listFilter(a, b, false); }

ListBody listIntersection(const ListBody& a, const ListBody& b) { return listFilter(a, b, true); }

// Holes are counted. Sizes past INT32_MAX are clamped so the int32 result cannot wrap.
int32_t listCount(const ListBody& list) {
  return static_cast<int32_t>(std::min<size_t>(list.size(), INT32_MAX));
}

// Only spaces and tabs separate words. Runs of them, and leading or trailing ones, make no empty
// words: "  a\tb  " gives ["a","b"].
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::string_view nthWord(std::string_view text, int32_t n) {
  size_t i = 0;
  // k is the number of the word about to be read. The loop ends early when only blanks remain.
  for (int32_t k = 1; n >= 1; ++k) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) break;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (k == n) return text.substr(start, i - start);
  }
  return {};
}

// Adjacent separators give empty pieces and empty text gives one empty piece: "a,,b" split by ","
// gives ["a","","b"]. An empty separator gives the whole text as one piece. Reserving for a
// one-character separator counts its occurrences plus one.
std::vector<std::string_view> splitBy(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  if (separator.size() == 1) pieces.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), separator[0])) + 1);
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  size_t from = 0;
  for (size_t at; (at = text.find(separator, from)) != std::string_view::npos;
       from = at + separator.size())
    pieces.emplace_back(text.substr(from, at - from));
  pieces.emplace_back(text.substr(from));
  return pieces;
}

// Holes are skipped without adding a separator, so [1,hole,2] joined by "," gives "1,2".
std::string joinList(const ListBody& list, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const ListSlot& s : list) {
    if (!s.node) continue;
    if (!first) out += separator;
    first = false;
    appendExprText(out, *s.node);
  }
  return out;
}

// A positive width pads on the right and a negative width pads on the left. For example, "ab" with
// 5 gives "ab   " and with -5 gives "   ab". Text already that long is returned as it is. The
// width is widened to int64 so that negating INT32_MIN cannot overflow.
std::string padText(std::string_view text, int32_t width) {
  const int64_t w = width;
  const auto len = static_cast<int64_t>(text.size());
  std::string out;
  if (w < 0 && len < -w) out.append(static_cast<size_t>(-w - len), ' ');
  out += text;
  if (w > 0 && len < w) out.append(static_cast<size_t>(w - len), ' ');
  return out;
}

}  // namespace zentril
