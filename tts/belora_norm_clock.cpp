// A field is a run of 1 to 4 digits read here directly, so a time or a date
// never takes the thousands dot or decimal comma of an amount.
#include "tts/belora_norm_clock.h"

#include <array>

namespace zentril {
namespace {

// Indexed by month minus one; Date is only reached after NormReadDate has checked the month is 1
// to 12.
constexpr std::array<const char*, 12> kMonths = {"janeiro", "fevereiro", "mar\xE7o",  "abril",
                                                 "maio",    "junho",     "julho",     "agosto",
                                                 "setembro", "outubro",  "novembro",  "dezembro"};

// One run of digits: its value, how many digits it had (so "05" and "5" can be told apart) and the
// position just after it.
struct Field {
  int value = 0;
  int digits = 0;
  size_t end = 0;
};

// Fails when no digit stands at pos or when the run is longer than maxDigits. The run is never cut
// short to fit, so "123:45" is no time at all.
std::optional<Field> FieldAt(std::string_view t, size_t pos, int maxDigits) {
  Field f;
  size_t k = pos;
  while (NormDigitAt(t, k)) {
    if (++f.digits > maxDigits) return std::nullopt;
    f.value = f.value * 10 + (t[k] - '0');
    ++k;
  }
  if (f.digits == 0) return std::nullopt;
  f.end = k;
  return f;
}

// Hours agree in the feminine (duas horas); zero and one both take the singular noun.
std::string Hours(int h) { return h == 0 ? "zero hora" : NormCount(h, true) + (h == 1 ? " hora" : " horas"); }

std::string Clock(int h, int m, int s) {
  std::string out = Hours(h);
  if (m > 0) out += " e " + NormCount(m) + (m == 1 ? " minuto" : " minutos");
  if (s > 0) out += " e " + NormCount(s) + (s == 1 ? " segundo" : " segundos");
  return out;
}

// Day one is said as an ordinal and other days as cardinals; the year is said as written, so a
// two-digit year like 26 gets no century.
std::string Date(int d, int m, int y) {
  std::string out = (d == 1 ? std::string("primeiro") : NormCount(d)) + " de " + kMonths[static_cast<size_t>(m - 1)];
  return out + " de " + NormCount(y);
}

bool Ends(std::string_view t, size_t k) {
  // A time or date is a token of its own: "10:30:15:20" and "1/2/3/4" are not.
  return NormBoundaryAt(t, k) && !(k < t.size() && (t[k] == ':' || t[k] == '/') && NormDigitAt(t, k + 1));
}

}  // namespace

std::optional<NormMatch> NormReadTime(std::string_view t, size_t pos) {
  std::optional<Field> h = FieldAt(t, pos, 2);
  if (!h || h->end >= t.size()) return std::nullopt;
  const char sep = t[h->end];
  // Minutes after h must be exactly two digits: "8h5" is rejected, while "8h05" gives the hours, "
  // e " and five minutos. "min" is swallowed only right after such minutes.
  if (sep == 'h') {
    // 10h, 10h30, 10h30min; hours up to 24 ("24h por dia").
    if (h->value > 24) return std::nullopt;
    size_t k = h->end + 1;
    int m = 0;
    if (NormDigitAt(t, k)) {
      std::optional<Field> f = FieldAt(t, k, 2);
      if (!f || f->digits != 2 || f->value > 59) return std::nullopt;
      m = f->value;
      k = f->end;
      if (t.substr(k).starts_with("min")) k += 3;
    }
    if (!Ends(t, k)) return std::nullopt;
    return NormMatch{Clock(h->value, m, 0), k};
  }
  // The colon form allows hours only up to 23. Seconds are read only when the colon is followed by
  // a digit; a bare colon stays for the plain reader.
  if (sep == ':') {
    if (h->value > 23) return std::nullopt;
    std::optional<Field> m = FieldAt(t, h->end + 1, 2);
    if (!m || m->digits != 2 || m->value > 59) return std::nullopt;
    size_t k = m->end;
    int s = 0;
    if (k < t.size() && t[k] == ':' && NormDigitAt(t, k + 1)) {
      std::optional<Field> f = FieldAt(t, k + 1, 2);
      if (!f || f->digits != 2 || f->value > 59) return std::nullopt;
      s = f->value;
      k = f->end;
    }
    if (!Ends(t, k)) return std::nullopt;
    return NormMatch{Clock(h->value, m->value, s), k};
  }
  return std::nullopt;
}

std::optional<NormMatch> NormReadDate(std::string_view t, size_t pos) {
  std::optional<Field> a = FieldAt(t, pos, 4);
  if (!a || a->end >= t.size()) return std::nullopt;
  const char sep = t[a->end];
  if (sep != '/' && sep != '-') return std::nullopt;
  std::optional<Field> b = FieldAt(t, a->end + 1, 2);
  // Both separators must be the same character, so "14/12-2026" is rejected at the second one.
  if (!b || b->end >= t.size() || t[b->end] != sep) return std::nullopt;
  std::optional<Field> c = FieldAt(t, b->end + 1, 4);
  // Ends only refuses a following ':' or '/', so a further "-digit" is refused here as well.
  if (!c || !Ends(t, c->end) || (c->end < t.size() && t[c->end] == '-' && NormDigitAt(t, c->end + 1)))
    return std::nullopt;
  int d, m, y;
  if (sep == '/') {  // 14/12/2026, 1/1/2000, 14/12/26
    if (a->digits > 2 || (c->digits != 2 && c->digits != 4)) return std::nullopt;
    d = a->value, m = b->value, y = c->value;
  } else {  // 2026-12-14
    if (a->digits != 4 || b->digits != 2 || c->digits != 2) return std::nullopt;
    y = a->value, m = b->value, d = c->value;
  }
  // Only the ranges are checked, so the order of the fields alone decides which one is the day and
  // which the month.
  if (d < 1 || d > 31 || m < 1 || m > 12) return std::nullopt;
  return NormMatch{Date(d, m, y), c->end};
}

}  // namespace zentril
