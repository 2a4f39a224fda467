// The data commands that change a variable in place: arithmetic, the
// string commands, the list commands, sorting, searching and the encoding
// conversions. Each reads its arguments in order, computes the new value
// and stores it through the variable reference; a failing command never
// stores. The pure text work lives in textcodec.cpp.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "commands/random.h"
#include "commands/table.h"
#include "commands/textcodec.h"
#include "engine/eval.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "engine/varref.h"
#include "platform/text.h"
#include "speech/speech.h"

namespace zentril {

namespace {

// A failed command has said why; the rest of its line is dropped unread.
bool fail(std::string_view message) {
  scriptError(message);
  skipLine();
  return false;
}

bool atLineEnd() { return tok.kind == TokenKind::End; }

// The value of an expression converted to a string (Invalid stays Invalid).
Operand stringArg() {
  Operand v;
  evalExpr(v);
  toStrExpr(v);
  return v;
}

Operand intArg() {
  Operand v;
  evalExprAs(v, ExprType::Integer);
  return v;
}

Operand stringOf(const VarRef& ref) {
  Operand v;
  readVarRef(ref, v);
  toStrExpr(v);
  return v;
}

bool storeString(const VarRef& ref, std::string text) { return assignVarRef(ref, makeStr(std::move(text))); }

// The list written in brackets right after a variable (SEJA L[1, 2]), taken
// off the reference when the line ends there.
bool takeTrailingIndexList(VarRef& ref, Operand& list) {
  if (ref.keys.empty() || tok.index < 1 || !tok.line) return false;
  if (tok.line->toks[static_cast<size_t>(tok.index - 1)].kind != TokenKind::RBracket) return false;
  list = std::move(ref.keys.back());
  ref.keys.pop_back();
  return true;
}

// True when read, the value just read through ref, is the only other holder
// of a plain variable's string or list body: the variable can then be changed
// in place, which nothing else can see (and a loop of appends stays linear).
bool ownedBy(const VarRef& ref, const Operand& read) {
  if (!isSimpleVarRef(ref) || !read.pobj) return false;
  const VarCell& cell = varCell(*ref.sym);
  return cell.iter < 0 && cell.value.type == read.type && cell.value.pobj.get() == read.pobj.get() &&
         read.pobj->nref == 2;
}

enum class ArithOp { Add, Sub, Mul, Div };

int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

bool arithmetic(ArithOp op, const char* name) {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  Operand current;
  readVarRef(ref, current);
  const Operand amount = intArg();
  if (!amount.isInt()) return fail("O segundo operando do comando " + std::string(name) + " deve ser inteiro");
  int32_t value = 0;
  const bool numeric = current.isInt() || (current.isStr() && textToInt(current.str(), value));
  if (current.isInt()) value = current.num;
  if (numeric) {
    const int64_t a = value, b = amount.num;
    int32_t r = 0;
    switch (op) {
      case ArithOp::Add: r = wrap(a + b); break;
      case ArithOp::Sub: r = wrap(a - b); break;
      case ArithOp::Mul: r = wrap(a * b); break;
      case ArithOp::Div:
        if (b == 0) {
          scriptError(W("Divisão por zero evitada"));
          r = value;
        } else {
          r = wrap(a / b);
        }
        break;
    }
    return assignVarRef(ref, makeInt(r));
  }
  if (current.isStr() && (op == ArithOp::Add || op == ArithOp::Sub))
    return storeString(ref, CounterAdd(current.str(), amount.num, op == ArithOp::Add ? 1 : -1));
  return fail(W("O primeiro operando do comando ") + name + W(" não é inteiro"));
}

// ORDENA's comparison. Integers and strings compare as the language says;
// every other value sorts after them, grouped by type, so the order is
// defined whatever the list holds.
struct SortOptions {
  bool descending = false;
  bool numeric = false;
  bool upper = false;
};

int sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int compareText(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The list being sorted with what each comparison needs made once per
// element, not once per comparison: with MAIUSC the upper-case texts.
class SortView {
 public:
  SortView(const ListBody& list, const SortOptions& o) : list_(list), o_(o) {
    if (!o.upper) return;
    upper_.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i)
      if (comparable(i) && list[i].node->isStr()) upper_[i] = UpCaseAccented(list[i].node->str());
  }

  // True when element x goes before element y.
  bool before(size_t x, size_t y) const {
    const bool cx = comparable(x), cy = comparable(y);
    if (cx && cy) {
      const int r = compare(x, y);
      return o_.descending ? r > 0 : r < 0;
    }
    if (cx != cy) return cx;
    const ListNode* a = list_[x].node.get();
    const ListNode* b = list_[y].node.get();
    return (a ? static_cast<int>(a->type) : -1) < (b ? static_cast<int>(b->type) : -1);
  }

 private:
  const ListBody& list_;
  const SortOptions& o_;
  std::vector<std::string> upper_;

  bool comparable(size_t i) const {
    const ListNode* n = list_[i].node.get();
    return n && (n->isInt() || n->isStr());
  }
  std::string_view text(size_t i) const { return o_.upper ? upper_[i] : list_[i].node->str(); }

  // Integers and strings compare as the language says (digits have no case).
  int compare(size_t x, size_t y) const {
    const Operand& a = *list_[x].node;
    const Operand& b = *list_[y].node;
    int32_t u = 0, v = 0;
    if (a.isInt() && b.isInt()) return sign(static_cast<int64_t>(a.num) - b.num);
    if (a.isInt() != b.isInt()) {
      const int32_t n = a.isInt() ? a.num : b.num;
      const size_t s = a.isInt() ? y : x;
      int r;
      if (o_.numeric && textToInt(list_[s].node->str(), v)) {
        r = sign(static_cast<int64_t>(n) - v);
      } else {
        char buf[16];
        const auto res = std::to_chars(buf, buf + sizeof buf, n);
        r = compareText(std::string_view(buf, static_cast<size_t>(res.ptr - buf)), text(s));
      }
      return a.isInt() ? r : -r;
    }
    if (o_.numeric && textToInt(a.str(), u) && textToInt(b.str(), v)) return sign(static_cast<int64_t>(u) - v);
    return compareText(text(x), text(y));
  }
};

// A merge sort of the positions (it never leaves the list's bounds, even
// where mixed integer and text comparisons are not transitive); the slots
// are then moved once into their places.
// A list of texts alone (without NUMERICO) is ordered by a stable sort of
// its texts side by side with their places: the same order the merge sort
// below gives, without reaching through the elements at each comparison.
bool sortTexts(const ListBody& list, const SortOptions& o, std::vector<size_t>& order) {
  if (o.numeric) return false;
  for (const ListSlot& s : list)
    if (!s.node || !s.node->isStr() || !s.node->pobj) return false;
  struct Key {
    std::string_view text;
    size_t at;
  };
  std::vector<std::string> upper;
  if (o.upper) upper.reserve(list.size());
  std::vector<Key> keys;
  keys.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string& text = list[i].node->str();
    if (o.upper) upper.push_back(UpCaseAccented(text));
    keys.push_back({o.upper ? std::string_view(upper.back()) : std::string_view(text), i});
  }
  if (o.descending)
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.text > b.text; });
  else
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.text < b.text; });
  for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].at;
  return true;
}

void sortSlots(ListBody& list, const SortOptions& o) {
  const size_t n = list.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  if (!sortTexts(list, o, order)) {
    std::vector<size_t> buffer(n);
    const SortView view(list, o);
    for (size_t width = 1; width < n; width *= 2) {
      for (size_t lo = 0; lo < n; lo += 2 * width) {
        const size_t mid = std::min(lo + width, n);
        const size_t hi = std::min(lo + 2 * width, n);
        size_t i = lo, j = mid, k = lo;
        while (i < mid && j < hi) buffer[k++] = view.before(order[j], order[i]) ? order[j++] : order[i++];
        while (i < mid) buffer[k++] = order[i++];
        while (j < hi) buffer[k++] = order[j++];
      }
      order.swap(buffer);
    }
  }
  ListBody sorted;
  sorted.reserve(n);
  for (const size_t i : order) sorted.push_back(std::move(list[i]));
  list.swap(sorted);
}

std::string_view trimControls(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<uint8_t>(s[a]) <= 32) ++a;
  while (b > a && static_cast<uint8_t>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

}  // namespace

namespace cmd {

bool destroi() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  assignVarRef(ref, makeUndefined());
  return true;
}

bool soma() { return arithmetic(ArithOp::Add, "SOMA"); }
bool subtrai() { return arithmetic(ArithOp::Sub, "SUBTRAI"); }
bool multiplica() { return arithmetic(ArithOp::Mul, "MULTIPLICA"); }
bool divide() { return arithmetic(ArithOp::Div, "DIVIDE"); }

bool concatena() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  if (isWord("LISTA")) {
    nextToken();
    Operand list;
    evalExpr(list);
    if (!list.isList()) return fail("Esperava uma lista para concatenar");
    std::string separator;
    if (!atLineEnd()) {
      const Operand sep = stringArg();
      if (sep.isStr()) separator = sep.str();
    }
    return storeString(ref, joinList(list.pobj->list, separator));
  }
  const Operand text = stringArg();
  Operand current;
  readVarRef(ref, current);
  toStrExpr(current);
  if (!current.isStr() || !text.isStr()) return fail("O comando CONCATENA aplica-se a cadeias");
  if (current.str().size() + text.str().size() > kMaxCommandText) return fail(W("Memória insuficiente"));
  if (ownedBy(ref, current)) {
    clearExpr(current);
    varCell(*ref.sym).value.str() += text.str();
    return true;
  }
  return storeString(ref, current.str() + text.str());
}

bool copia() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  Operand text;
  evalExprAs(text, ExprType::String);
  const Operand first = intArg();
  const Operand last = intArg();
  if (!text.isStr() || !first.isInt() || !last.isInt()) return fail(W("Operandos inválidos para o comando COPIA"));
  const int64_t count = static_cast<int64_t>(last.num) - first.num + 1;
  const int64_t from = first.num < 1 ? 1 : first.num;
  const auto len = static_cast<int64_t>(text.str().size());
  std::string out;
  if (count > 0 && from <= len) out = text.str().substr(static_cast<size_t>(from - 1), static_cast<size_t>(std::min(count, len)));
  return storeString(ref, std::move(out));
}

bool substitui() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  const Operand current = stringOf(ref);
  const Operand oldText = stringArg();
  const Operand newText = stringArg();
  if (!current.isStr() || !oldText.isStr() || !newText.isStr())
    return fail(W("Esperava três cadeias como argumentos para o comando SUBSTITUI"));
  auto out = SubstituteFromRight(current.str(), oldText.str(), newText.str());
  if (!out) return fail(W("Memória insuficiente"));
  return storeString(ref, std::move(*out));
}

bool troca() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  const Operand current = stringOf(ref);
  if (!current.isStr()) return fail(W("A variável especificada não contém uma cadeia"));
  const Operand newText = stringArg();
  if (!newText.isStr()) return fail("O terceiro argumento deveria ser a nova cadeia");
  const Operand first = intArg();
  const Operand last = intArg();
  if (!first.isInt() || !last.isInt()) return fail("O quarto e quinto argumentos deveriam ser inteiros");
  std::string text = current.str();
  if (text.size() + newText.str().size() > kMaxCommandText) return fail(W("Memória insuficiente"));
  const auto len = static_cast<int64_t>(text.size());
  const int64_t count = static_cast<int64_t>(last.num) - first.num + 1;
  if (first.num >= 1 && first.num <= len && count > 0)
    text.erase(static_cast<size_t>(first.num - 1), static_cast<size_t>(std::min(count, len - first.num + 1)));
  const int64_t at = first.num < 1 ? 0 : std::min<int64_t>(first.num - 1, static_cast<int64_t>(text.size()));
  text.insert(static_cast<size_t>(at), newText.str());
  return storeString(ref, std::move(text));
}

bool separa() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  const Operand text = stringArg();
  const Operand separator = stringArg();
  if (!text.isStr() || !separator.isStr())
    return fail("Esperava uma cadeia e um separador para o comando SEPARA");
  bool trim = false;
  if (tok.kind == TokenKind::Amp) {
    trim = true;
    nextToken();
  }
  const std::vector<std::string_view> views = splitBy(text.str(), separator.str());
  ListBody pieces;
  pieces.reserve(views.size());
  for (const std::string_view piece : views) pieces.emplace_back(makeStr(std::string(trim ? trimControls(piece) : piece)));
  Operand list;
  listExpr(list, std::move(pieces));
  return assignVarRef(ref, list);
}

bool anexa() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  Operand operand;
  if (atLineEnd()) {
    if (!takeTrailingIndexList(ref, operand)) return fail("O comando ANEXA espera listas como argumentos");
  } else {
    if (tok.kind == TokenKind::Comma) nextToken();
    evalExpr(operand);
  }
  Operand current;
  readVarRef(ref, current);
  if (!current.isList() || !operand.isList()) return fail("O comando ANEXA espera listas como argumentos");
  if (ownedBy(ref, current)) {
    clearExpr(current);
    ListBody& list = varCell(*ref.sym).value.pobj->list;
    // operand is another body: sharing the target would have raised its count.
    const ListBody& more = operand.pobj->list;
    for (const ListSlot& s : more)
      if (!s.isHole()) list.emplace_back(*s.node);
    return true;
  }
  return assignVarRef(ref, makeList(listConcat(current.pobj->list, operand.pobj->list)));
}

bool procura() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  Operand list;
  evalExpr(list);
  if (!list.isList()) return fail("O segundo argumento deveria ser uma LISTA");
  const Operand start = intArg();
  if (!start.isInt()) return fail(W("O terceiro argumento deveria ser a posição na lista"));
  Operand value;
  evalExpr(value);
  if (!value.isInt() && !value.isStr())
    return fail("O comando PROCURA busca apenas inteiros ou cadeias na lista");
  bool partial = false, upper = false;
  if (isWord("PARCIAL")) {
    partial = true;
    nextToken();
  }
  if (isWord("MAIUSC")) {
    upper = true;
    nextToken();
  }
  if (value.isInt() && (partial || upper))
    return fail(W("Os modificadores PARCIAL ou MAIUSC aplicam-se apenas à busca de cadeias na lista"));
  const ListBody& body = list.pobj->list;
  int32_t found = -1;
  if (value.isStr()) {
    found = listFindText(body, start.num, value.str(), upper, partial);
    int32_t n = 0;
    if (found < 0 && textToInt(value.str(), n)) found = listIndexOf(body, start.num, makeInt(n));
  } else {
    found = listIndexOf(body, start.num, value);
  }
  return assignVarRef(ref, makeInt(found));
}

bool ordena() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  SortOptions options;
  if (isWord("DECRESCENTE")) {
    options.descending = true;
    nextToken();
  }
  if (isWord("NUMERICO")) {
    options.numeric = true;
    nextToken();
  }
  if (isWord("MAIUSC")) {
    options.upper = true;
    nextToken();
  }
  Operand list;
  readVarRef(ref, list);
  if (!list.isList()) return fail("Esperava uma lista para ordenar");
  sortSlots(list.pobj->list, options);
  return true;
}

bool randomiza() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  std::seed_seq seed{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
  randomGenerator().seed(seed);
  skipLine();
  return true;
}

bool converte() {
  VarRef ref;
  if (!parseVarRef(ref, false)) return false;
  const Operand value = stringOf(ref);
  bool encode;
  if (isWord("DE")) encode = false;
  else if (isWord("PARA")) encode = true;
  else return fail("Esperava DE ou PARA");
  nextToken();
  if (tok.kind != TokenKind::Ident) return fail(W("Esperava o código de conversão"));
  const std::string code(tok.text);
  if (!value.isStr()) return fail(W("A variável especificada não contém uma cadeia"));
  const std::string& text = value.str();
  std::string out;
  if (code == "UTF" || code == "UTF8") out = encode ? Cp1252ToUtf8(text) : Utf8ToCp1252(text);
  else if (code == "URL") out = encode ? UrlEncode(text) : UrlDecode(text);
  else if (code == "MIME") out = encode ? Base64Encode(text) : Base64Decode(text);
  else if (code == "QP") out = encode ? QpEncode(text) : QpDecode(text);
  else return fail(W("Código de conversão desconhecido: ") + code);
  if (out.size() > kMaxCommandText) return fail(W("Memória insuficiente"));
  nextToken();
  return storeString(ref, std::move(out));
}

}  // namespace cmd

}  // namespace zentril
