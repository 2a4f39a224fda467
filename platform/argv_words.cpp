/*
 * Splits text in a single pass. Outside quotes, a blank ends the word and a quote character opens
 * a quote; inside, characters are kept until the same quote closes it. inWord makes an empty
 * quoted pair count as a word.
 */
#include "platform/argv_words.h"

namespace zentril {

std::vector<std::string> SplitArgumentWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (const char c : text) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace zentril
