/*
 * Speaks a text word by word, playing each word's own recording from the given folder and waiting
 * for it; a word with no recording is skipped.
 */
#include "speech/recorded_words_voice.h"

#include "platform/paths.h"
#include "speech/speech.h"
#include "speech/waveplayer.h"

namespace zentril {
namespace {

// Lower case without accents: how word recordings are named.
std::string FoldWord(std::string_view word) {
  static const char* const kFold =
      "aaaaaaaceeeeiiii"   // 0xC0-0xCF
      "dnooooo*ouuuuyps"   // 0xD0-0xDF
      "aaaaaaaceeeeiiii"   // 0xE0-0xEF
      "dnooooo/ouuuuypy";  // 0xF0-0xFF
  std::string out;
  for (char ch : word) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes from 0xC0 up are looked up in the table by their offset from 0xC0, A-Z are lowered,
    // and every other byte is kept.
    if (c >= 0xC0)
      out += kFold[c - 0xC0];
    else if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c + 32);
    else
      out += ch;
  }
  return out;
}

}  // namespace

void RecordedWordsVoice::Speak(std::string_view words) {
  size_t i = 0;
  while (i < words.size()) {
    // A queued key is checked before each word, so speaking ends between words.
    if (WaveKeyWaiting()) return;
    while (i < words.size() && words[i] == ' ') ++i;
    size_t end = i;
    while (end < words.size() && words[end] != ' ') ++end;
    if (end > i) {
      const std::string name = ("_" + FoldWord(words.substr(i, end - i))).substr(0, 8);
      const std::string path = MapPath(folder_ + name + ".wav");
      if (FileExists(path)) {
        PlayWavFile(path);
        WaitSpeech();
      }
    }
    i = end;
  }
}

}  // namespace zentril
