// Makes the recorded speech the interpreter plays: letters and characters,
// number words, calendar and clock words, signals, telephone tones and the
// interpreter's fixed messages, spoken by our own Portuguese engine (Belora
// over MBROLA) and stored as 8-bit mono 11025 Hz WAV files with a 44-byte
// header.
//
//   make_recordings OUTDIR
//
// writes OUTDIR/letras/ (what [TRADUTOR] DIRLETRAS names) and
// OUTDIR/zentril/ (what [ZENTRIL] DIRZENTRIL names). Without MBROLA or the
// br4 voice it says so and ends with status 1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "tools/common/resample.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/wavefile.h"
#include "tts/tts.h"

namespace zentril {
namespace {

namespace fs = std::filesystem;

// Every file is written at this rate, mono and 8-bit; the DTMF lengths and the trim margin in
// To8Bit are counted in samples of it.
constexpr int kOutRate = 11025;

// Collects what the engine says.
class Collector final : public TtsSampleSink {
 public:
  // Appends every chunk the engine hands over and keeps the rate of the latest one, so Rate()
  // describes the whole text only if a text arrives at one rate; answering true lets the engine go
  // on.
  bool Write(const int16_t* samples, size_t count, int rate) override {
    rate_ = rate;
    samples_.insert(samples_.end(), samples, samples + count);
    return true;
  }
  void Stop() override {}
  bool Busy() override { return false; }
  // Empties the buffer as it returns it, so each spoken entry starts from nothing even if an
  // earlier text left samples behind.
  std::vector<int16_t> Take() { return std::exchange(samples_, {}); }
  int Rate() const { return rate_; }

 private:
  std::vector<int16_t> samples_;
  // Used only if Rate() is asked before any Write.
  int rate_ = 16000;
};

// 8-bit samples, peak at 90% of the range, silence trimmed to 10 ms at each
// end so that joined words follow each other closely.
std::vector<uint8_t> To8Bit(const std::vector<double>& s) {
  // The peak of the whole text sets both the gain and the silence threshold.
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::fabs(v));
  // Scales the loudest sample to 0.9 of full range; an all-zero or empty input keeps gain 1.
  const double gain = peak > 0 ? 0.9 / peak : 1;
  // Samples at or below 2% of the peak count as silence when trimming the ends.
  const double floor = peak * 0.02;
  size_t first = 0, last = s.size();
  while (first < last && std::fabs(s[first]) <= floor) ++first;
  while (last > first && std::fabs(s[last - 1]) <= floor) --last;
  // 11025 / 100 = 110 samples, about 10 ms, are put back on each side of the trimmed sound,
  // bounded by the ends of the input.
  const size_t margin = kOutRate / 100;
  first = first > margin ? first - margin : 0;
  last = std::min(s.size(), last + margin);
  std::vector<uint8_t> out;
  for (size_t i = first; i < last; ++i)
    out.push_back(static_cast<uint8_t>(std::clamp(std::lround(s[i] * gain * 127.0) + 128, 1L, 255L)));
  // Ending on the midpoint means playback stops at silence rather than on a step.
  if (!out.empty()) out.back() = 128;
  return out;
}

bool WriteWav(const fs::path& path, const std::vector<uint8_t>& samples) {
  // The image holds the 44-byte header followed by the samples.
  const std::vector<uint8_t> image = MakeWavImage(AudioFormat{kOutRate, 1, 8}, samples.data(), samples.size());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  // False if the file could not be opened or the write failed.
  return static_cast<bool>(out);
}

// A telephone key: its two tones for 150 ms.
std::vector<uint8_t> Dtmf(char key) {
  static const char* const kKeys = "123A456B789C*0#D";
  static const double kLow[4] = {697, 770, 852, 941};
  static const double kHigh[4] = {1209, 1336, 1477, 1633};
  const std::string keys(kKeys);
  // The table is read in rows of four: row at / 4 picks the low tone and column at % 4 the high
  // one, so '5' at index 5 gives 770 Hz and 1336 Hz.
  const size_t at = keys.find(key);
  // 11025 * 150 / 1000 truncates to 1653 samples.
  std::vector<uint8_t> out(kOutRate * 150 / 1000);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kOutRate;
    // Two tones of 0.45 each peak at 0.9, so the 8-bit values stay within 14..242 and need no
    // clamp.
    const double v = 0.45 * std::sin(2 * M_PI * kLow[at / 4] * t) + 0.45 * std::sin(2 * M_PI * kHigh[at % 4] * t);
    out[i] = static_cast<uint8_t>(std::lround(v * 127.0) + 128);
  }
  out.back() = 128;
  return out;
}

struct Entry {
  std::string file;  // without ".wav"
  const char* text;  // UTF-8
};

std::vector<Entry> CharacterEntries() {
  static const char* const kLetters[26] = {"á",  "bê",   "cê", "dê",  "é",   "éfe",   "gê",  "agá",    "i",
                                           "jota", "cá", "éle", "ême", "êne", "ó",    "pê",  "quê",    "érre",
                                           "ésse", "tê", "u",   "vê",  "dáblio", "xis", "ípsilon", "zê"};
  static const char* const kDigits[10] = {"zero", "um", "dois", "três", "quatro",
                                          "cinco", "seis", "sete", "oito", "nove"};
  std::vector<Entry> e;
  for (int i = 0; i < 26; ++i) {
    // File names are the decimal character code: 'a' gives "_97", 'A' gives "_65", and both say
    // the same letter name.
    e.push_back({"_" + std::to_string('a' + i), kLetters[i]});
    e.push_back({"_" + std::to_string('A' + i), kLetters[i]});
  }
  // Digits become "_48" to "_57".
  for (int i = 0; i < 10; ++i) e.push_back({"_" + std::to_string('0' + i), kDigits[i]});
  const std::pair<const char*, const char*> others[] = {
      {" ", "espaço"},         {"!", "exclamação"},       {"\"", "aspas"},           {"#", "cerquilha"},
      {"$", "cifrão"},         {"%", "por cento"},        {"&", "e comercial"},      {"'", "apóstrofo"},
      {"(", "abre parênteses"}, {")", "fecha parênteses"}, {"*", "asterisco"},        {"+", "mais"},
      {",", "vírgula"},        {"-", "traço"},            {".", "ponto"},            {"/", "barra"},
      {":", "dois pontos"},    {";", "ponto e vírgula"},  {"<", "menor"},            {"=", "igual"},
      {">", "maior"},          {"?", "interrogação"},     {"@", "arroba"},           {"[", "abre colchetes"},
      {"\\", "barra invertida"}, {"]", "fecha colchetes"}, {"^", "circunflexo"},     {"_", "sublinhado"},
      {"`", "crase"},          {"{", "abre chaves"},      {"|", "barra vertical"},   {"}", "fecha chaves"},
      {"~", "til"},            {"à", "a craseado"},       {"á", "a agudo"},          {"â", "a circunflexo"},
      {"ã", "a til"},          {"ç", "cê cedilha"},       {"é", "é agudo"},          {"ê", "ê circunflexo"},
      {"í", "i agudo"},        {"ó", "ó agudo"},          {"ô", "ô circunflexo"},    {"õ", "o til"},
      {"ú", "u agudo"},        {"ü", "u trema"},          {"À", "a craseado"},       {"Á", "a agudo"},
      {"Â", "a circunflexo"},  {"Ã", "a til"},            {"Ç", "cê cedilha"},       {"É", "é agudo"},
      {"Ê", "ê circunflexo"},  {"Í", "i agudo"},          {"Ó", "ó agudo"},          {"Ô", "ô circunflexo"},
      {"Õ", "o til"},          {"Ú", "u agudo"},          {"Ü", "u trema"},          {"º", "ordinal"},
      {"ª", "ordinal"},        {"°", "graus"},            {"§", "parágrafo"},        {"€", "euro"},
      {"£", "libra"},          {"¢", "centavo"},
  };
  for (const auto& [ch, name] : others) {
    // Accented and other non-ASCII characters are named by their single CP1252 byte, so "ç"
    // becomes "_231"; upper and lower case accented letters get separate files with the same
    // spoken name.
    const std::string cp = Utf8ToCp1252(ch);
    e.push_back({"_" + std::to_string(static_cast<unsigned char>(cp[0])), name});
  }
  // Control keys are named by their codes: backspace 8, tab 9, carriage return 13 and escape 27.
  e.push_back({"_8", "apaga"});
  e.push_back({"_9", "tab"});
  e.push_back({"_13", "enter"});
  e.push_back({"_27", "esc"});
  // The recording for a character that has no file of its own.
  e.push_back({"_unknown", "símbolo"});
  return e;
}

std::vector<Entry> WordEntries() {
  const char* const words[] = {
      "zero", "um", "uma", "dois", "duas", "tres", "quatro", "cinco", "seis", "sete", "oito", "nove", "dez",
      "onze", "doze", "treze", "quatorze", "quinze", "dezesseis", "dezoito", "dezenove", "vinte", "trinta",
      "quarenta", "cinquenta", "sessenta", "setenta", "oitenta", "noventa", "cem", "cento", "duzentos",
      "trezentos", "quatrocentos", "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos", "mil",
      "milhao", "milhoes", "bilhao", "bilhoes", "trilhao", "trilhoes", "e", "de", "hora", "horas", "minuto",
      "minutos"};
  // How each is said, where the file name lost its accent.
  const std::pair<const char*, const char*> spoken[] = {
      {"tres", "três"},       {"milhao", "milhão"},   {"milhoes", "milhões"}, {"bilhao", "bilhão"},
      {"bilhoes", "bilhões"}, {"trilhao", "trilhão"}, {"trilhoes", "trilhões"}, {"e", "i"}};
  std::vector<Entry> e;
  for (const char* w : words) {
    const char* text = w;
    // Replaces the text only for names in the table above; every other word is spoken as spelled,
    // and "e" is said as "i".
    for (const auto& [name, say] : spoken)
      if (std::string(name) == w) text = say;
    // Names are cut to eight characters, underscore included, so "_quatorze" becomes "_quatorz".
    e.push_back({("_" + std::string(w)).substr(0, 8), text});
  }
  // Added by hand because cutting "_dezessete" would give "_dezesse", the same name as dezesseis.
  e.push_back({"_dezeset", "dezessete"});
  e.push_back({"_primeir", "primeiro"});
  const std::pair<const char*, const char*> calendar[] = {
      {"_Domingo", "domingo"}, {"_Segunda", "segunda"}, {"_Terca", "terça"},     {"_Quarta", "quarta"},
      {"_Quinta", "quinta"},   {"_Sexta", "sexta"},     {"_Sabado", "sábado"},   {"_Janeiro", "janeiro"},
      {"_Feverei", "fevereiro"}, {"_Marco", "março"},   {"_Abril", "abril"},     {"_Maio", "maio"},
      {"_Junho", "junho"},     {"_Julho", "julho"},     {"_Agosto", "agosto"},   {"_Setembr", "setembro"},
      {"_Outubro", "outubro"}, {"_Novembr", "novembro"}, {"_Dezembr", "dezembro"}};
  // These names already fit in eight characters and are kept as written.
  for (const auto& [file, text] : calendar) e.push_back({file, text});
  return e;
}

std::vector<Entry> SignalEntries() {
  return {{"_MENOS", "menos"},
          {"_SEMBAT", "sem bateria"},
          {"_SEMENER", "sem energia"},
          {"_DEL", "apagou"},
          {"_TRACO", "traço"},
          {"_VELOC", "velocidade"},
          {"_FALACI", "fala acionada"},
          {"_FALDLG", "fala desligada"},
          {"_APICPO", "apagado até o início"},
          {"_APFCPO", "apagado até o fim"},
          {"_CPOAPA", "campo apagado"},
          {"_BUSCAR", "buscar"},
          {"_ACHEI", "achei"},
          {"_NAOACH", "não achei"}};
}

std::vector<Entry> MessageEntries() {
  // These go to the zentril folder, and their names carry no leading underscore.
  return {{"ZTINIC", "Zentril, versão"},
          {"ZTNOMPRO", "Nome do arquivo ponto PRO a executar"},
          {"ZTFIM", "Fim do script"},
          {"ZTARQNAO", "Arquivo ponto PRO inexistente"},
          {"ZTERREXE", "Erro de execução na linha"},
          {"ZTERRROT", "Este rótulo não existe"},
          {"ZTRERROSINT", "Script com erro sintático na linha"},
          {"ZTERRO", "Erro"},
          {"ZTEDITE", "Editore e aperte enter"},
          {"ZTINTER", "Modo interativo"}};
}

int Run(const std::string& outDir) {
  auto collector = std::make_shared<Collector>();
  // The collector must be the sink before any text is spoken; no output file is set, so the engine
  // plays into it.
  TtsSetSampleSink(collector);
  const std::string data = InstallRoot() + "/belora/";
  // All five data files come from the belora folder of the install root.
  if (!TtsOpen("br4", data + "portug.nrl", data + "portug.exc", data + "portug.abr", data + "portug.pro",
               data + "portug.dfn")) {
    std::fprintf(stderr, "make_recordings: the speech engine did not start (MBROLA and the br4 voice are needed)\n");
    return 1;
  }
  const fs::path letters = fs::path(outDir) / "letras";
  const fs::path messages = fs::path(outDir) / "zentril";
  // Creates any missing parent folders; folders that already exist are left as they are.
  fs::create_directories(letters);
  fs::create_directories(messages);
  int made = 0, failed = 0;
  auto say = [&](const fs::path& folder, const Entry& e) {
    // Discards any samples left from an earlier text that failed partway.
    collector->Take();
    // The engine takes CP1252 text, so the UTF-8 entry is converted first.
    if (!TtsSpeak(Utf8ToCp1252(e.text))) {
      std::fprintf(stderr, "make_recordings: could not say \"%s\"\n", e.text);
      ++failed;
      return;
    }
    // Brings the engine's rate down to 11025 Hz before the 8-bit conversion and trim.
    const std::vector<uint8_t> samples = To8Bit(tools::Resample(collector->Take(), collector->Rate(), kOutRate));
    // A text that produced no samples counts as failed, just like a write error.
    if (samples.empty() || !WriteWav(folder / (e.file + ".wav"), samples)) {
      ++failed;
      return;
    }
    ++made;
  };
  // Characters, words and signals all go into the letras folder, in that order.
  for (const auto& list : {CharacterEntries(), WordEntries(), SignalEntries()})
    for (const Entry& e : list) say(letters, e);
  for (const Entry& e : MessageEntries()) say(messages, e);
  // These twelve keys are made as pure tones, without the speech engine.
  for (char key : std::string("0123456789#*")) {
    // '*' is written as dtmf_X.wav, while '#' keeps its own character in the name.
    const std::string name = std::string("dtmf_") + (key == '*' ? 'X' : key) + ".wav";
    if (WriteWav(letters / name, Dtmf(key))) ++made;
  }
  TtsClose();
  std::printf("make_recordings: %d files in %s, %d failed\n", made, outDir.c_str(), failed);
  // Any failed recording makes the status 1, the same status as an engine that did not start.
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace zentril

int main(int argc, char** argv) {
  // A missing or extra argument gives status 2, which sets it apart from the speech failures.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_recordings OUTDIR\n");
    return 2;
  }
  return zentril::Run(argv[1]);
}
