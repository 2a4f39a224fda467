// belora-say: shows what the Belora engine makes of a text, stage by stage:
// the normalised words, each word's phonemes with its stressed vowel and
// melodic pattern, and the MBROLA lines; with --wav it also writes the
// speech. It reads the same data files, rate and pitch as zentril (the
// [BELORATTS] and [SERVFALA] settings), so what it prints is what the user
// hears, and a mispronounced word can be reported with its output.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/text.h"
#include "speech/belora_synth.h"
#include "tts/belora_durations.h"
#include "tts/belora_lts.h"
#include "tts/belora_normalize.h"
#include "tts/belora_prosody.h"
#include "tts/belora_text.h"
#include "tts/tts.h"

namespace {

using namespace zentril;

constexpr const char* kUsage =
    "uso: belora-say [--wav ARQUIVO] [texto...]\n"
    "\n"
    "Mostra o que o Belora faz com um texto: as palavras normalizadas, os fonemas\n"
    "de cada palavra (com ' antes da vogal tônica e o padrão melódico) e as linhas\n"
    "entregues ao MBROLA. Sem texto nos argumentos, lê a entrada padrão (UTF-8).\n"
    "Usa os arquivos, a velocidade e o tom do zentril (Navore.ini, [BELORATTS] e\n"
    "[SERVFALA]).\n"
    "\n"
    "opções:\n"
    "  --wav ARQUIVO   grava também a fala em ARQUIVO (WAV de 16 kHz)\n"
    "  --help          mostra este texto\n"
    "\n"
    "Para relatar uma palavra mal pronunciada, envie a saída de\n"
    "  belora-say \"a frase com a palavra\"\n"
    "dizendo como ela deveria soar.\n";

void Print(const std::string& cp1252) { std::fputs(Cp1252ToUtf8(cp1252).c_str(), stdout); }

int Fail(const std::string& cp1252) {
  std::fprintf(stderr, "belora-say: %s\n", Cp1252ToUtf8(cp1252).c_str());
  return 1;
}

int RateSetting() {
  int rate = 0;
  try {
    rate = std::stoi(GetSetting("SERVFALA", "VELOCIDADE"));
  } catch (...) {
  }
  return rate > 10 ? 0 : rate;  // as the speech front end reads it
}

int PitchSetting() {
  try {
    return std::stoi(GetSetting("SERVFALA", "TOM"));
  } catch (...) {
    return 0;
  }
}

// One word of the phoneme list: its pattern, the token and the phonemes,
// the stressed one after "'" (the engine's ">" mark; its "¨" is internal).
std::string WordLine(const std::string& marker, const std::vector<std::string>& phonemes) {
  std::string pattern = marker.substr(1, 3);
  std::string token = marker.substr(5);
  std::string line = "  " + token + " [" + pattern + "]:";
  for (std::string p : phonemes) {
    std::string mark;
    if (!p.empty() && p[0] == '>') {
      mark = "'";
      p.erase(0, 1);
    }
    if (!p.empty() && p[0] == '\xA8') p.erase(0, 1);
    line += " " + mark + p;
  }
  return line + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string wav;
  std::string text;
  bool haveText = false;
  bool optionsOver = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!optionsOver && (a == "--help" || a == "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!optionsOver && a == "--wav") {
      if (i + 1 == argc) {
        std::fprintf(stderr, "belora-say: falta o nome do arquivo depois de --wav\n%s", kUsage);
        return 2;
      }
      wav = argv[++i];
    } else if (!optionsOver && a == "--") {
      optionsOver = true;
    } else if (!optionsOver && a.size() > 1 && a[0] == '-' && a[1] == '-') {
      std::fprintf(stderr, "belora-say: opção desconhecida: %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      text += (haveText ? " " : "") + a;
      haveText = true;
    }
  }
  if (!haveText) text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  // As zentril reads text files: UTF-8 from the terminal, Windows-1252 as it is.
  text = DecodeTextFile(text);
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  text = BeloraTrim(text);  // the line end of the last line read

  const BeloraSettings settings = BeloraReadSettings();
  auto path = [&settings](const char* extension) { return BeloraDataPath(settings, extension); };
  ProsSetMessageHandler([](const std::string& m) { Fail(m); });
  if (!LtsLoadRules(path(".nrl"))) return Fail("regras n\xE3o foram lidas: " + Utf8ToCp1252(path(".nrl")));
  if (!LtsLoadExceptions(path(".exc"))) return Fail("exce\xE7\xF5" "es n\xE3o foram lidas: " + Utf8ToCp1252(path(".exc")));
  if (!NormLoadAbbreviations(path(".abr")))
    return Fail("abreviaturas n\xE3o foram lidas: " + Utf8ToCp1252(path(".abr")));
  if (!ProsLoad(path(".pro"))) return Fail("Erro no arquivo de pros\xF3" "dia: " + Utf8ToCp1252(path(".pro")));
  if (!DurLoadDiphones(path(".dfn"))) return Fail("difones n\xE3o foram lidos: " + Utf8ToCp1252(path(".dfn")));

  const int rate = RateSetting();
  const int pitch = PitchSetting();
  const std::string normalised = NormNormalize(text);
  const std::vector<std::string> phonemes = LtsBuildPhonemeList(ProsAssignPatterns(ProsTokenize(normalised)));
  const std::vector<std::string> lines =
      DurMakeMbrolaLines(phonemes, BeloraDurationFactor(rate), BeloraPitchFactor(pitch));

  Print("Palavras normalizadas:\n  " + normalised + "\n\nFonemas (' antes da t\xF4nica, [padr\xE3o mel\xF3" "dico]):\n");
  std::string marker;
  std::vector<std::string> word;
  auto flush = [&] {
    // The phrase boundaries (an empty token) are pauses, not words.
    if (marker.size() > 5) Print(WordLine(marker, word));
    marker.clear();
    word.clear();
  };
  for (const std::string& p : phonemes) {
    if (!p.empty() && p[0] == ';' && p.size() >= 5 && p[4] == '|') {
      flush();
      marker = p;
    } else if (p.empty()) {
      flush();
    } else if (!marker.empty()) {
      word.push_back(p);
    }
  }
  flush();
  Print("\nLinhas do MBROLA:\n");
  for (const std::string& l : lines) Print(l + "\n");

  if (!wav.empty()) {
    // The engine opens the name as given: a Linux path in UTF-8.
    if (!BeloraSynthOpen(rate, pitch, wav)) {
      std::string why = TtsFailureText();
      return Fail(why.empty() ? "o MBROLA ou a voz n\xE3o p\xF4" "de ser iniciado" : why);
    }
    const bool spoken = BeloraSynthSpeak(text);
    BeloraSynthClose();
    if (!spoken) return Fail("a fala n\xE3o foi gravada em " + Utf8ToCp1252(wav));
    std::printf("\nFala gravada em %s\n", wav.c_str());
  }
  return 0;
}
