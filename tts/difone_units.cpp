// A diphone text is read token by token ("[" opens a word, blanks and "]"
// end tokens, "/" only ends a token that is already long). Each token is
// cut into word parts: a leading consonant pair loses its first consonant,
// final consonants and a final "s" go alone, diphthongs end in a syllable
// of their own. A syllable becomes one unit name ("$" and its letters),
// split at "^" (closed vowel, CIRC) and "~" (nasal vowel, TIL).
#include "tts/difone_units.h"

#include <string>

namespace zentril {
namespace {

constexpr size_t kMaxWordPart = 40;
// A "/" inside a token is dropped and the letters on both sides join, until the token holds 9
// characters; from then on a "/" ends the token.
constexpr size_t kLongToken = 9;

// Lower case only, and "h", "w" and "y" are not among these letters, so they never count as
// consonants in the splits below.
bool IsConsonant(char c) { return std::string_view("bcdfgjklmnpqrstvxz").find(c) != std::string_view::npos; }
bool IsGlideBase(char c) { return std::string_view("AEIOUaeiouwy").find(c) != std::string_view::npos; }
bool IsStressed(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

class Walker {
 public:
  Walker(const DiphoneSink& sink) : sink_(sink) {}

  void Run(std::string_view text, bool pauses) {
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] == '[') {
        // Each "[" starts a new word in mode 1, whatever mode the previous word ended in.
        mode_ = 1;
        ++i;
      }
      std::string token;
      char ender = '\0';
      while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == ']') {
          ender = c;
          ++i;
          break;
        }
        if (c == '/') {
          ++i;
          if (token.size() >= kLongToken) {
            ender = c;
            break;
          }
          continue;
        }
        // An "_" always takes the next character with it, even a blank or "]", so "_," stays one
        // two-character token.
        if (c == '_') {
          token += c;
          if (i + 1 < text.size()) token += text[i + 1];
          i += 2;
          continue;
        }
        // A "|" throws away what the token held so far and restarts it as "_TRACO".
        if (c == '|')
          token = "_TRACO";
        else
          token += c;
        ++i;
      }
      if (pauses && token.size() == 2 && token[0] == '_' &&
          (token[1] == ',' || token[1] == '.' || token[1] == ':' || token[1] == ';')) {
        Pause(token[1]);
        token.clear();
      }
      WordPart(token, 1.0);
      // A token ended by "]" (or by "/" in a long token) and followed by more text gives a pause
      // between words; a token ended by a blank does not.
      if (i < text.size() && ender != ' ') Pause(' ');
    }
  }

 private:
  void Pause(char which) {
    DiphoneEvent e;
    e.kind = DiphoneEvent::Kind::Pause;
    e.pause = which;
    sink_(e);
  }

  void Unit(const std::string& name, double factor) {
    DiphoneEvent e;
    e.name = name;
    e.stressMode = mode_;
    e.factor = factor;
    sink_(e);
  }

  // Peels a token from both ends by recursion. Example: "tras" gives syllable "t" for the leading
  // pair "tr", then "ras" splits off its final consonant into "ra" and "s", so the units are $T,
  // $RA and $S.
  void WordPart(std::string p, double f) {
    if (p.size() > kMaxWordPart) p.resize(kMaxWordPart);
    const size_t n = p.size();
    if (n == 0) return;
    if (n == 1) return Syllable(p, f);
    if (n >= 3 && IsConsonant(p[0]) && IsConsonant(p[1])) {
      const std::string two = p.substr(0, 2);
      if (two != "dj" && two != "nh" && two != "rr" && two != "ks" && p.compare(0, 3, "tch") != 0) {
        Syllable(p.substr(0, 1), 1.0);
        return WordPart(p.substr(1), f);
      }
    }
    if (n >= 3 && p.compare(n - 2, 2, "rr") == 0) {
      WordPart(p.substr(0, n - 2), f);
      return Syllable("rr", f);
    }
    if (n >= 3 && IsConsonant(p[n - 1])) {
      WordPart(p.substr(0, n - 1), f);
      return WordPart(p.substr(n - 1), f);
    }
    const char last = p[n - 1];
    // A final glide repeats its vowel: "paw" plays "pa" at factor 0.6, then "aw" as $AW.
    if (last == 'w' || last == 'y') {
      const char before = p[n - 2];
      if (IsGlideBase(before) && n > 2) {
        WordPart(p.substr(0, n - 1), 0.6);
        return Syllable(p.substr(n - 2), f);
      }
      if ((before == '^' || before == '~') && n > 3) {
        // "pe^w" plays "pe^" shortened as $PECIRC, then $EWCIRC; for "~" the lead-in is made
        // closed, so "pa~w" plays "pa^" and then $AWTIL.
        WordPart(before == '^' ? p.substr(0, n - 1) : p.substr(0, n - 2) + "^", 0.6);
        return Syllable(std::string{p[n - 3], last, before}, f);
      }
    }
    // Only two-letter parts reach here with a final "s", because longer ones split at the
    // consonant test above: "as" plays "a" at 0.7 and then $S.
    if (last == 's' && p != "_s") {
      WordPart(p.substr(0, n - 1), 0.7);
      return Syllable("s", f);
    }
    Syllable(p, f);
  }

  void Syllable(const std::string& s, double f) {
    if (s.empty()) return;
    if (s[0] == '_') {
      if (s.size() < 2) return;
      DiphoneEvent e;
      e.kind = DiphoneEvent::Kind::Recording;
      // "_TRACO" (a dash) is a recording by name; "_" and a character plays
      // that character's recording.
      e.name = s == "_TRACO" ? s : "_" + std::to_string(static_cast<unsigned char>(s[1]));
      sink_(e);
      return;
    }
    bool stressed = false;
    std::string name = "$";
    for (char c : s) {
      if (IsStressed(c)) {
        // The mode turns 2 at the stressed letter itself, so units already cut off earlier in this
        // syllable keep the mode they had; after the syllable it becomes 0 for the rest of the
        // word.
        mode_ = 2;
        stressed = true;
      }
      if (c == '^') {
        // "^" and "~" close the unit built so far: "pe^" gives $PECIRC, and any letters after it
        // start a new unit.
        Unit(name + "CIRC", f);
        name = "$";
      } else if (c == '~') {
        Unit(name + "TIL", f);
        name = "$";
      } else {
        name += Upper(c);
      }
    }
    if (name.size() > 1) Unit(name, f);
    if (stressed) mode_ = 0;
  }

  const DiphoneSink& sink_;
  int mode_ = 1;
};

}  // namespace

// A new Walker is made for each call, so each walk starts in mode 1.
void DiphoneWalk(std::string_view text, bool pauses, const DiphoneSink& sink) { Walker(sink).Run(text, pauses); }

std::vector<std::string> DiphoneUnitNames(std::string_view text) {
  std::vector<std::string> names;
  // Pauses are on, so "_," and its kind become pauses and drop out together with the recordings.
  DiphoneWalk(text, true, [&](const DiphoneEvent& e) {
    if (e.kind == DiphoneEvent::Kind::Unit) names.push_back(e.name);
  });
  return names;
}

}  // namespace zentril
