// Units are matched only right after a number and only as whole tokens, so
// "5 m" is metres while "m" alone or "5 mil" keep their usual reading.
#include "tts/belora_norm_quantity.h"

#include <array>
#include <cstring>

namespace zentril {
namespace {

struct Currency {
  const char* sign;
  const char* singular;
  const char* plural;
};

// Each sign is matched as a prefix at the reader's position; the first sign that matches is the
// only one read, since every path after a match returns.
constexpr std::array<Currency, 3> kCurrencies = {{
    {"R$", "real", "reais"},
    {"US$", "d\xF3lar", "d\xF3lares"},
    {"\x80", "euro", "euros"},
}};

// feminine sets how the number agrees with the noun; in the table only hours use it (duas horas).
struct Unit {
  const char* symbol;
  const char* singular;
  const char* plural;
  bool feminine;
};

// Longest symbols first where one begins another.
constexpr std::array<Unit, 21> kUnits = {{
    {"km/h", "quil\xF4metro por hora", "quil\xF4metros por hora", false},
    {"km\xB2", "quil\xF4metro quadrado", "quil\xF4metros quadrados", false},
    {"m\xB2", "metro quadrado", "metros quadrados", false},
    {"m\xB3", "metro c\xFA" "bico", "metros c\xFA" "bicos", false},
    {"\xB0" "C", "grau Celsius", "graus Celsius", false},
    {"\xBA" "C", "grau Celsius", "graus Celsius", false},
    {"\xB0", "grau", "graus", false},
    {"km", "quil\xF4metro", "quil\xF4metros", false},
    {"kg", "quilo", "quilos", false},
    {"mg", "miligrama", "miligramas", false},
    {"g", "grama", "gramas", false},
    {"cm", "cent\xEDmetro", "cent\xEDmetros", false},
    {"mm", "mil\xEDmetro", "mil\xEDmetros", false},
    {"ml", "mililitro", "mililitros", false},
    {"mL", "mililitro", "mililitros", false},
    {"m", "metro", "metros", false},
    {"l", "litro", "litros", false},
    {"L", "litro", "litros", false},
    {"min", "minuto", "minutos", false},
    {"h", "hora", "horas", true},
    {"s", "segundo", "segundos", false},
}};

bool HasAt(std::string_view t, size_t pos, const char* s) { return t.substr(pos).starts_with(s); }

// At most one blank is allowed between a sign or number and what follows it.
size_t SkipOneBlank(std::string_view t, size_t k) { return k < t.size() && t[k] == ' ' ? k + 1 : k; }

// A symbol ends where no letter, digit or further symbol part follows.
const Unit* UnitAt(std::string_view t, size_t k) {
  // The first symbol in table order that matches wins. A match must end at a boundary, so "m"
  // never takes the start of "min" or "mil". It must also not be followed by '/', so "5 m/s" finds
  // no unit and is not read as metres.
  for (const Unit& u : kUnits) {
    const size_t len = std::strlen(u.symbol);
    if (HasAt(t, k, u.symbol) && NormBoundaryAt(t, k + len) && !(k + len < t.size() && t[k + len] == '/'))
      return &u;
  }
  return nullptr;
}

}  // namespace

std::optional<NormMatch> NormReadMoney(std::string_view t, size_t pos) {
  for (const Currency& c : kCurrencies) {
    if (!HasAt(t, pos, c.sign)) continue;
    size_t k = SkipOneBlank(t, pos + std::strlen(c.sign));
    std::string sign;
    // A minus is accepted only between the sign and the digits ("R$ -5"), and it is said before
    // the whole amount.
    if (k < t.size() && t[k] == '-' && NormDigitAt(t, k + 1)) {
      sign = "menos ";
      ++k;
    }
    std::optional<NormNumber> n = NormParseNumber(t, k);
    if (!n) {
      // A sign standing alone names the currency ("valores em R$").
      if (NormLetterAt(t, pos + std::strlen(c.sign))) return std::nullopt;
      return NormMatch{c.plural, pos + std::strlen(c.sign)};
    }
    // More than two decimals is not a cents amount: the number is read with vírgula and the
    // currency noun, in the singular only when the whole part is one.
    if (n->fraction.size() > 2) {
      return NormMatch{sign + NormNumberWords(*n) + " " + (n->whole == 1 ? c.singular : c.plural), n->end};
    }
    int cents = 0;
    // A single decimal counts tens of cents: "12,5" gives 50 centavos, while "12,05" gives 5.
    if (!n->fraction.empty()) cents = std::stoi(n->fraction) * (n->fraction.size() == 1 ? 10 : 1);
    NormNumber units{n->whole, "", n->end};
    std::string words;
    // The whole part is left out when it is zero and there are cents, so "0,50" reads only the
    // centavos. "0,00" still reads the whole part with reais. NormQuantity adds "de" for round
    // millions, so "R$ 1.000.000" ends in "de reais".
    if (n->whole > 0 || cents == 0) words = NormQuantity(units, c.singular, c.plural, false);
    if (cents > 0) {
      if (!words.empty()) words += " e ";
      words += NormQuantity(NormNumber{cents, "", 0}, "centavo", "centavos", false);
    }
    return NormMatch{sign + words, n->end};
  }
  return std::nullopt;
}

std::optional<NormMatch> NormReadQuantity(std::string_view t, size_t pos) {
  std::optional<NormNumber> n = NormParseNumber(t, pos);
  if (!n) return std::nullopt;
  std::string words;
  // Dimensions: 3x4, 1920x1080, 3x4x5 m.
  while (n->end < t.size() && t[n->end] == 'x' && NormDigitAt(t, n->end + 1)) {
    std::optional<NormNumber> next = NormParseNumber(t, n->end + 1);
    if (!next) return std::nullopt;
    words += NormNumberWords(*n) + " por ";
    n = next;
  }
  size_t k = n->end;
  // A lone 'x' after a single number means times, as in "10x"; after dimensions it is not taken.
  if (words.empty() && k < t.size() && t[k] == 'x' && NormBoundaryAt(t, k + 1)) {
    return NormMatch{NormNumberWords(*n) + " vezes", k + 1};
  }
  size_t u = SkipOneBlank(t, k);
  if (u < t.size() && t[u] == '%') return NormMatch{words + NormNumberWords(*n) + " por cento", u + 1};
  if (const Unit* unit = UnitAt(t, u)) {
    // "25 °C" and "25°C"; a blank is allowed before every symbol.
    return NormMatch{words + NormQuantity(*n, unit->singular, unit->plural, unit->feminine),
                     u + std::strlen(unit->symbol)};
  }
  // Dimensions without a unit are still read. A bare number gives nothing here and is left to the
  // plain number path in the normalizer.
  if (!words.empty()) return NormMatch{words + NormNumberWords(*n), n->end};
  return std::nullopt;
}

}  // namespace zentril
