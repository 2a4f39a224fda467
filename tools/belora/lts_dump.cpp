// Reads words (UTF-8, one a line) and prints for each the phonemes that the
// letter-to-sound rules give, separated by blanks, the stressed one opened by
// ">". Used by evaluate.py.
//
// With --trace (first argument) it prints instead, for each word without
// exceptions, every rule it applied as position:length:rule:output (1-based
// position in the Windows-1252 word; the rule as left(match)right), then a tab and the stress position.
//
// usage: lts_dump [--trace] RULES [EXCEPTIONS]
#include <iostream>
#include <string>
#include <vector>

#include "tts/belora_lts.h"
#include "tts/belora_text.h"

namespace {

// Words come in UTF-8; the rules work on Windows-1252 (Latin-1 range here).
std::string FromUtf8(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F));
      ++i;
    } else {
      out += '?';
    }
  }
  return out;
}

// Pronouns after a hyphen lean on the verb before them.
bool IsClitic(const std::string& w) {
  static const char* const kClitics[] = {"O",  "A",  "OS", "AS", "LO", "LA",  "LOS",  "LAS", "NO",
                                         "NA", "NOS", "NAS", "SE", "ME", "TE", "LHE", "LHES"};
  for (const char* c : kClitics)
    if (w == c) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zentril;
  bool trace = argc > 1 && std::string(argv[1]) == "--trace";
  if (trace) {
    --argc;
    ++argv;
  }
  if (argc < 2 || !LtsLoadRules(argv[1])) {
    std::cerr << "usage: lts_dump [--trace] RULES [EXCEPTIONS]\n";
    return 2;
  }
  if (trace) {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::string word = BeloraUpper(FromUtf8(line));
      std::string out;
      for (int pos = 1; pos <= static_cast<int>(word.size());) {
        const LtsRule* rule = LtsFindRule(word, pos);
        int len = rule == nullptr ? 1 : static_cast<int>(rule->match.size());
        if (rule != nullptr) {
          if (!out.empty()) out += ' ';
          out += std::to_string(pos) + ':' + std::to_string(len) + ':' + rule->left + '(' + rule->match + ')' + rule->right +
                 ':' + rule->output.substr(0, 11);
        }
        pos += len;
      }
      std::cout << BeloraToUtf8(out) << '\t' << LtsStressPosition(word) << '\n';
    }
    return 0;
  }
  bool exceptions = argc > 2 && LtsLoadExceptions(argv[2]);
  std::string line;
  while (std::getline(std::cin, line)) {
    // The tokeniser cuts at hyphens, so each part is a word of its own; the
    // last stressed part carries the compound's stress.
    std::vector<std::string> phonemes;
    std::string all = BeloraUpper(FromUtf8(line));
    size_t start = 0;
    while (start <= all.size()) {
      size_t dash = all.find('-', start);
      std::string word = all.substr(start, dash == std::string::npos ? std::string::npos : dash - start);
      if (exceptions) LtsLookupException(word);
      if (!word.empty()) LtsConvertWord(word, IsClitic(word) ? 0 : LtsStressPosition(word), phonemes);
      if (dash == std::string::npos) break;
      start = dash + 1;
    }
    std::string out;
    for (const std::string& p : phonemes) {
      if (p.empty()) continue;
      if (!out.empty()) out += ' ';
      out += p;
    }
    std::cout << BeloraToUtf8(out) << '\n';
  }
  return 0;
}
