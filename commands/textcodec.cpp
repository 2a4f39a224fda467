#include "commands/textcodec.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zentril {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void appendEscape(std::string& out, char escape, uint8_t byte) {
  out.push_back(escape);
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 15]);
}

template <typename NeedsEscape>
std::string encodeEscapes(std::string_view text, char escape, NeedsEscape needs) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (needs(b))
      appendEscape(out, escape, b);
    else
      out.push_back(c);
  }
  return out;
}

// Shared by URL ("%") and quoted-printable ("="): an escape and two hex
// digits is a byte, an escape before a line break is a soft break, any
// other escape is kept; one too close to the end cuts the text there.
std::string decodeEscapes(std::string_view text, char escape) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != escape) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 2 >= text.size()) break;
    const char a = text[i + 1], b = text[i + 2];
    const int hi = hexValue(a), lo = hexValue(b);
    if (hi >= 0 && lo >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 3;
    } else if ((a == '\r' && b == '\n') || (a == '\n' && b == '\r')) {
      i += 3;
    } else if (a == '\r' || a == '\n') {
      i += 2;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

// The last place at or before `from` where needle (not empty) starts in
// text, or npos: the first byte is looked for with memrchr and only those
// places are compared whole.
size_t lastMatchFrom(std::string_view text, std::string_view needle, size_t from) {
  if (needle.size() > text.size()) return std::string_view::npos;
  size_t end = std::min(from, text.size() - needle.size()) + 1;  // places [0, end) are open
  const char first = needle.front();
  const std::string_view tail = needle.substr(1);
  while (end > 0) {
    const void* hit = ::memrchr(text.data(), first, end);
    if (!hit) break;
    const auto at = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    if (text.compare(at + 1, tail.size(), tail) == 0) return at;
    end = at;
  }
  return std::string_view::npos;
}

// A text built from its end towards its front: pieces are put before what
// it holds, into room kept free at the front of its buffer.
class FrontGrown {
 public:
  size_t size() const { return buf_.size() - start_; }
  std::string_view view() const { return std::string_view(buf_).substr(start_); }
  void dropFront(size_t k) { start_ += k; }
  // Puts piece before the text; the buffer holds at least `room` bytes.
  void prepend(std::string_view piece, size_t room) {
    if (piece.size() > start_) {
      const size_t held = size();
      const size_t want = std::max({room, 2 * buf_.size(), held + piece.size()});
      std::string grown(want, '\0');
      std::memcpy(grown.data() + (want - held), buf_.data() + start_, held);
      buf_.swap(grown);
      start_ = want - held;
    }
    start_ -= piece.size();
    if (!piece.empty()) std::memcpy(buf_.data() + start_, piece.data(), piece.size());
  }
  std::string take() {
    buf_.erase(0, start_);
    start_ = 0;
    return std::move(buf_);
  }

 private:
  std::string buf_;
  size_t start_ = 0;
};

}  // namespace

std::string UrlEncode(std::string_view text) {
  return encodeEscapes(text, '%', [](uint8_t b) {
    return b <= 32 || b == 34 || b == 37 || b == 60 || b == 62 || (b >= 91 && b <= 96) || b >= 123;
  });
}

std::string UrlDecode(std::string_view text) { return decodeEscapes(text, '%'); }

std::string QpEncode(std::string_view text) {
  return encodeEscapes(text, '=', [](uint8_t b) { return b <= 31 || b == 61 || b >= 127; });
}

std::string QpDecode(std::string_view text) { return decodeEscapes(text, '='); }

std::string Base64Encode(std::string_view text) {
  std::string out;
  out.reserve((text.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= text.size(); i += 3) {
    const uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << 16 |
                       static_cast<uint32_t>(static_cast<uint8_t>(text[i + 1])) << 8 |
                       static_cast<uint8_t>(text[i + 2]);
    out.push_back(kBase64[v >> 18]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(kBase64[(v >> 6) & 63]);
    out.push_back(kBase64[v & 63]);
  }
  const size_t left = text.size() - i;
  if (left > 0) {
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << 16;
    if (left == 2) v |= static_cast<uint32_t>(static_cast<uint8_t>(text[i + 1])) << 8;
    out.push_back(kBase64[v >> 18]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(left == 2 ? kBase64[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  static const std::array<int8_t, 256> value = [] {
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int k = 0; k < 64; ++k) t[static_cast<uint8_t>(kBase64[k])] = static_cast<int8_t>(k);
    return t;
  }();
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int have = 0;
  for (const char c : text) {
    const int v = value[static_cast<uint8_t>(c)];
    if (v < 0) continue;
    acc = acc << 6 | static_cast<uint32_t>(v);
    if (++have == 4) {
      out.push_back(static_cast<char>(acc >> 16));
      out.push_back(static_cast<char>(acc >> 8));
      out.push_back(static_cast<char>(acc));
      acc = 0;
      have = 0;
    }
  }
  if (have == 2) {
    out.push_back(static_cast<char>(acc >> 4));
  } else if (have == 3) {
    out.push_back(static_cast<char>(acc >> 10));
    out.push_back(static_cast<char>(acc >> 2));
  }
  return out;
}

std::optional<std::string> SubstituteFromRight(std::string_view text, std::string_view oldText,
                                               std::string_view newText) {
  const size_t n = text.size(), lo = oldText.size();
  if (lo > n) return std::string(text);
  if (lo == 0) {
    // Every position matches: new before each character and at the end.
    if (newText.size() > 0 && (n + 1) > (kMaxCommandText - n) / newText.size()) return std::nullopt;
    std::string out;
    out.reserve(n + (n + 1) * newText.size());
    for (const char c : text) {
      out += newText;
      out.push_back(c);
    }
    out += newText;
    return out;
  }
  // The window moves from the right end to the left, one place at a time,
  // and a replacement is itself scanned by the windows that still overlap
  // it. The text at any moment is text[0, p) + text[p, cut) + done, where
  // done is everything from the last replacement on. A window wholly inside
  // text[0, cut) is found with one backward search; only the few windows
  // overlapping done are compared place by place.
  FrontGrown done;
  size_t cut = n;
  size_t p = n - lo;
  // Window at p: text[p, cut) followed by the first characters of done.
  auto matchesAt = [&](size_t at) {
    const size_t own = cut - at;  // < lo here
    if (text.compare(at, own, oldText, 0, own) != 0) return false;
    const size_t rest = lo - own;
    return done.size() >= rest && done.view().compare(0, rest, oldText.substr(own)) == 0;
  };
  for (;;) {
    size_t at;
    if (p + lo <= cut) {
      at = lastMatchFrom(text, oldText, p);
      if (at == std::string_view::npos) break;
    } else if (matchesAt(p)) {
      at = p;
    } else {
      if (p == 0) break;
      --p;
      continue;
    }
    // Replace the window at `at`: what follows it joins done, then new.
    const size_t own = std::min(lo, cut - at);
    const size_t fromDone = lo - own;
    if (at + (cut - at - own) + (done.size() - fromDone) + newText.size() > kMaxCommandText) return std::nullopt;
    done.dropFront(fromDone);
    done.prepend(text.substr(at + own, cut - at - own), n + newText.size());
    done.prepend(newText, n + newText.size());
    cut = at;
    if (at == 0) break;
    p = at - 1;
  }
  if (cut == n) return std::string(text);
  done.prepend(text.substr(0, cut), 0);
  return done.take();
}

std::string CounterAdd(std::string text, int32_t amount, int sign) {
  int64_t n = amount;
  int64_t s = sign;
  if (n < 0) {
    n = -n;
    s = -s;
  }
  int64_t carry = 0;
  for (size_t i = text.size(); i-- > 0;) {
    const char c = text[i];
    if (c < '0' || c > '9') break;
    if (n == 0 && carry == 0) break;
    int64_t d = s * (n % 10 + carry) + (c - '0');
    carry = (d > 9 || d < 0) ? 1 : 0;
    if (d > 9) d -= 10;
    else if (d < 0) d += 10;
    text[i] = static_cast<char>('0' + d);
    n /= 10;
  }
  return text;
}

}  // namespace zentril
