// Built-in functions. A handler reads its arguments from the call frame
// (nativeArg) and leaves its value in the return record (nativeResult). A
// failing built-in reports nothing: the call's value is then undefined.
#include <cstdio>
#include <random>
#include <string>

#include "commands/random.h"
#include "commands/table.h"
#include "console/crt.h"
#include "engine/calls.h"
#include "engine/lexer.h"
#include "engine/msg.h"
#include "engine/script.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "speech/speech.h"

namespace zentril {

// Both seeding and drawing reach this one engine through the reference returned here.
std::mt19937& randomGenerator() {
  static std::mt19937 generator;  // a fixed start until RANDOMIZA seeds it
  return generator;
}

namespace {

Operand& arg(int32_t k) { return nativeArg(k); }
Operand& result() { return nativeResult(); }

// The value is moved into the return record and the call counts as successful.
bool give(Operand v) {
  result() = std::move(v);
  return true;
}
bool giveUndefined() { return give(makeUndefined()); }
// Unlike giveUndefined, which also leaves an undefined value, this returns false so the call
// reports a failure.
bool fail() {
  result() = makeUndefined();
  return false;
}

// The conversion runs on a copy, so the caller's argument keeps its type.
bool asInt(const Operand& v, int32_t& n) {
  Operand copy = v;
  if (toIntExpr(copy) != ExprType::Integer) return false;
  n = copy.num;
  return true;
}

// Values are padded to at least two digits, so 7 gives "07". Longer values are kept whole, so 123
// gives "123".
std::string twoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

namespace native {

bool chaves() {
  const Operand& d = arg(1);
  if (!d.isDict()) return giveUndefined();
  Operand out;
  listExpr(out, dictKeys(d.pobj->dict));
  return give(std::move(out));
}

bool chr() {
  int32_t n = 0;
  if (!asInt(arg(1), n)) return giveUndefined();
  // Only the low byte is kept, so 321 gives 65 and -1 gives 255.
  return give(makeStr(std::string(1, static_cast<char>(n & 0xFF))));
}

bool data() {
  const DateParts d = GetDate();
  return give(makeStr(twoDigits(d.day) + "/" + twoDigits(d.month) + "/" + std::to_string(d.year)));
}

bool dia() {
  static const char* const names[] = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
  const int d = GetDate().dayOfWeek;
  // This maps any weekday number into 0 to 6, where 0 is Domingo. For example, -1 gives 6 and 8
  // gives 1.
  return give(makeStr(W(names[(d % 7 + 7) % 7])));
}

bool duplica() {
  const Operand& x = arg(1);
  if (!x.isStr() && !x.isDict() && !x.isList()) return fail();
  Operand copy;
  cloneExpr(copy, x);
  return give(std::move(copy));
}

bool falso() { return give(makeInt(0)); }
bool verdadeiro() { return give(makeInt(1)); }
bool indefinido() { return giveUndefined(); }

bool hora() {
  const TimeParts t = GetTime();
  return give(makeStr(twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second)));
}

bool insere() {
  Operand container = arg(1);
  const Operand& where = arg(2);
  const Operand value = arg(3);
  if (value.isInvalid()) return fail();
  int32_t n = 0;
  // An integer dictionary key is stored as its decimal text, so 5 and "5" name the same entry.
  if (container.isList() && asInt(where, n)) {
    listInsert(container.pobj->list, n, value);
    return give(makeInt(1));
  }
  if (container.isDict() && (where.isInt() || where.isStr())) {
    dictPut(container.pobj->dict, where.isInt() ? std::to_string(where.num) : where.str(), value);
    return give(makeInt(1));
  }
  return fail();
}

bool inteiro() {
  int32_t n = 0;
  if (!asInt(arg(1), n)) return giveUndefined();
  return give(makeInt(n));
}

bool maiusc() {
  Operand x = arg(1);
  if (toStrExpr(x) != ExprType::String) return giveUndefined();
  return give(makeStr(UpCaseAccented(x.str())));
}

bool map() {
  const Operand name = arg(1);
  const Operand list = arg(2);
  if (!name.isStr() || !list.isList()) return fail();
  // Looked up as the caller sees names, not from inside this built-in.
  const ExecEntry& rec = execEntry(frameBase);
  SymtbEntry* fn = symResolve(rec.script, rec.func, foldName(name.str()));
  if (!fn) return fail();
  // Only a user function with one parameter, or a native whose aux is 1, can be mapped.
  const bool oneParam = (fn->kind == SymKind::UserFunction && fn->argInfo == 1) ||
                        (fn->kind == SymKind::Native && fn->aux == 1);
  if (!oneParam) return fail();
  ListBody out;
  for (const ListSlot& slot : list.pobj->list) {
    Operand value = makeUndefined();
    // A hole in the list gives an undefined entry, so the result has as many entries as the input.
    if (!slot.isHole()) {
      std::vector<Operand> args{*slot.node};
      callFunction(fn->name, fn, value, args);
    }
    listAppend(out, value);
  }
  Operand v;
  listExpr(v, std::move(out));
  return give(std::move(v));
}

bool nao() {
  int32_t n = 0;
  if (!asInt(arg(1), n)) return giveUndefined();
  return give(makeInt(n == 0 ? 1 : 0));
}

bool ord() {
  const Operand& s = arg(1);
  if (!s.isStr() || s.str().empty()) return giveUndefined();
  return give(makeInt(static_cast<uint8_t>(s.str()[0])));
}

bool palavra() {
  int32_t n = 0;
  if (!asInt(arg(1), n) || !arg(2).isStr()) return fail();
  const std::string_view word = nthWord(arg(2).str(), n);
  // A missing nth word gives undefined. A wrong argument type fails instead.
  if (word.data() == nullptr) return giveUndefined();
  return give(makeStr(std::string(word)));
}

bool pos() {
  const Operand& x = arg(1);
  const Operand& c = arg(2);
  if (c.isList()) return give(makeInt(listIndexOf(c.pobj->list, 0, x)));
  Operand needle = x;
  if (toStrExpr(needle) != ExprType::String || !c.isStr()) return fail();
  // Positions are 1-based and 0 means not found; an empty needle also gives 0. For example, "lo"
  // in "hello" gives 4.
  const size_t at = needle.str().empty() ? std::string::npos : c.str().find(needle.str());
  return give(makeInt(at == std::string::npos ? 0 : static_cast<int32_t>(at + 1)));
}

bool rand() {
  int32_t n = 0;
  if (!asInt(arg(1), n)) return fail();
  // This is the magnitude of n, so -6 and 6 both draw from 0 to 5. A value of 0 always gives 0.
  const uint32_t range = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  if (range == 0) return give(makeInt(0));
  std::uniform_int_distribution<uint32_t> pick(0, range - 1);
  return give(makeInt(static_cast<int32_t>(pick(randomGenerator()))));
}

bool retira() {
  Operand container = arg(1);
  const Operand& where = arg(2);
  int32_t n = 0;
  Operand removed;
  if (container.isList() && asInt(where, n)) {
    listRemoveAt(container.pobj->list, n, removed);
  } else if (container.isDict() && (where.isInt() || where.isStr())) {
    dictRemove(container.pobj->dict, where, removed);
  } else {
    return fail();
  }
  return removed.isInvalid() ? giveUndefined() : give(std::move(removed));
}

bool tamanho() {
  const Operand& x = arg(1);
  switch (x.type) {
    // The absolute value is taken in unsigned arithmetic, so -7 gives 7.
    case ExprType::Integer: return give(makeInt(x.num < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(x.num)) : x.num));
    case ExprType::String: return give(makeInt(static_cast<int32_t>(x.str().size())));
    case ExprType::Dictionary: return give(makeInt(x.pobj->dict.count()));
    case ExprType::List: return give(makeInt(listCount(x.pobj->list)));
    default: return giveUndefined();
  }
}

bool tempo() {
  const DateParts d = GetDate();
  const TimeParts t = GetTime();
  // This is the time in hundredths since midnight; for example, 01:00:00.50 gives 360050.
  const int64_t now = ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
  // This counts whole days by weekday only. A run that started on weekday 6 and is read on weekday
  // 1 counts 2 days, so the result wraps after a week.
  const int days = ((d.dayOfWeek - runStartDayOfWeek) % 7 + 7) % 7;
  const int64_t elapsed = now + days * 24LL * 3600 * 100 - runStartHundredths;
  return give(makeStr(std::to_string(elapsed)));
}

bool tipo() { return give(makeStr(std::string(typeName(arg(1).type)))); }

bool trim() {
  Operand x = arg(1);
  if (toStrExpr(x) != ExprType::String) return giveUndefined();
  const std::string& s = x.str();
  size_t a = 0, b = s.size();
  while (a < b && static_cast<uint8_t>(s[a]) <= 32) ++a;
  while (b > a && static_cast<uint8_t>(s[b - 1]) <= 32) --b;
  return give(makeStr(s.substr(a, b - a)));
}

}  // namespace native

}  // namespace zentril
