// The engine front: opening the voice and the five data files, the stages of
// one text (normalise, tokens and patterns, phonemes, MBROLA lines, samples)
// and the two outputs. Play mode gathers samples into images of up to two
// seconds for the sink; the first image of a text is handed over early so
// that speech starts while the rest is still being made. Every text opens
// with a phrase-boundary pause (about 100 ms) that a listener only waits
// through: play mode skips the silence before the first sound, keeping a
// few milliseconds of lead-in. The file mode keeps every sample.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tts/belora_durations.h"
#include "tts/belora_lts.h"
#include "tts/belora_mbrola.h"
#include "tts/belora_normalize.h"
#include "tts/belora_prosody.h"
#include "tts/belora_text.h"
#include "tts/belora_wav.h"
#include "tts/tts.h"

namespace zentril {

namespace {

constexpr size_t kImageSamples = 32000;       // 64000 bytes, two seconds
constexpr size_t kFirstImageSamples = 2400;   // 150 ms: the start of speech
constexpr size_t kMinimumImageSamples = 128;  // 256 bytes
constexpr size_t kLeadInSamples = 80;         // 5 ms kept before the first sound
constexpr int kSilenceLevel = 256;            // about -42 dB: above the voice's noise floor

struct Engine {
  MbrolaProcess mbrola;
  std::string program = "mbrola";
  std::string database;
  std::shared_ptr<TtsSampleSink> sink;
  double durationFactor = 1.0;
  double pitchFactor = 1.0;
  std::string outputName;
  bool fileMode = false;
  bool open = false;   // MBROLA running
  bool ready = false;  // the last TtsOpen succeeded
  BeloraWavFile output;
  std::string failure;
  bool stopRequested = false;
};

Engine& E() {
  static Engine engine;
  return engine;
}

std::string OrDefault(std::string_view value, const char* fallback) {
  return value.empty() ? std::string(fallback) : std::string(value);
}

// A long text is made and played in pieces of about this size, so that
// memory stays in proportion to a piece, not to the text (a script may
// write megabytes), and a stop ends the work at the next piece at the latest.
constexpr size_t kPieceBytes = 4096;

// Where the first piece of text ends: a text of up to two pieces is one;
// else the piece ends after the last line end between half a piece and two
// pieces, else after the last sentence end there, else after the last blank
// or comma, else at two pieces. Pieces thus end where a listener hears a
// pause anyway.
size_t PieceEnd(std::string_view text) {
  const size_t most = 2 * kPieceBytes;
  if (text.size() <= most) return text.size();
  const size_t least = kPieceBytes / 2;
  auto lastAfter = [&](auto isEnd) -> size_t {
    for (size_t i = most - 1; i >= least; --i)
      if (isEnd(i)) return i + 1;
    return 0;
  };
  if (size_t end = lastAfter([&](size_t i) { return text[i] == '\n'; })) return end;
  if (size_t end = lastAfter([&](size_t i) {
        return (text[i] == '.' || text[i] == '!' || text[i] == '?' || text[i] == ';') && text[i + 1] == ' ';
      }))
    return end;
  if (size_t end = lastAfter([&](size_t i) { return text[i] == ' ' || text[i] == ','; })) return end;
  return most;
}

std::vector<std::string> MakeLines(std::string_view text) {
  std::string normalised = NormNormalize(text);
  std::vector<std::string> patterns = ProsAssignPatterns(ProsTokenize(normalised));
  std::vector<std::string> phonemes = LtsBuildPhonemeList(patterns);
  return DurMakeMbrolaLines(phonemes, E().durationFactor, E().pitchFactor);
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Gathers samples and hands them to the sink in images.
class ImageBuffer {
 public:
  explicit ImageBuffer(TtsSampleSink& sink) : sink_(sink) {}

  bool Add(const int16_t* samples, size_t count) {
    if (leading_) SkipLeadingSilence(samples, count);
    while (count > 0) {
      size_t limit = first_ ? kFirstImageSamples : kImageSamples;
      size_t take = std::min(count, limit - buffer_.size());
      buffer_.insert(buffer_.end(), samples, samples + take);
      samples += take;
      count -= take;
      if (buffer_.size() >= limit && !Hand()) return false;
    }
    return true;
  }

  bool Finish() {
    // A text of pauses alone still plays its shortest image.
    if (leading_ && !lead_.empty()) buffer_.resize(kMinimumImageSamples, 0);
    if (buffer_.empty()) return true;
    if (buffer_.size() < kMinimumImageSamples) buffer_.resize(kMinimumImageSamples, 0);
    return Hand();
  }

 private:
  bool Hand() {
    bool ok = sink_.Write(buffer_.data(), buffer_.size(), kBeloraSampleRate);
    buffer_.clear();
    first_ = false;
    return ok;
  }

  // Drops quiet samples until the first loud one, which starts the
  // buffer together with the lead-in before it.
  void SkipLeadingSilence(const int16_t*& samples, size_t& count) {
    size_t i = 0;
    while (i < count && std::abs(samples[i]) <= kSilenceLevel) ++i;
    lead_.insert(lead_.end(), samples, samples + i);
    if (lead_.size() > kLeadInSamples) lead_.erase(lead_.begin(), lead_.end() - kLeadInSamples);
    samples += i;
    count -= i;
    if (count == 0) return;
    leading_ = false;
    buffer_.insert(buffer_.end(), lead_.begin(), lead_.end());
  }

  TtsSampleSink& sink_;
  std::vector<int16_t> buffer_;
  std::vector<int16_t> lead_;  // the quiet samples last seen before any sound
  bool first_ = true;
  bool leading_ = true;
};

class NullSink : public TtsSampleSink {
 public:
  bool Write(const int16_t*, size_t, int) override { return true; }
  void Stop() override {}
  bool Busy() override { return false; }
};

}  // namespace

void TtsSetSampleSink(std::shared_ptr<TtsSampleSink> sink) { E().sink = std::move(sink); }

void TtsSetMbrolaProgram(std::string_view program) { E().program = OrDefault(program, "mbrola"); }

void TtsSetOutputFile(std::string_view name) { E().outputName = std::string(name); }

void TtsSetRatePitch(double durationFactor, double pitchFactor) {
  E().durationFactor = durationFactor;
  E().pitchFactor = pitchFactor;
}

std::string TtsFailureText() { return E().failure; }
bool TtsIsOpen() { return E().ready; }

bool TtsOpen(std::string_view voice, std::string_view ruleFile, std::string_view exceptionFile,
             std::string_view abbreviationFile, std::string_view prosodyFile, std::string_view diphoneFile) {
  Engine& e = E();
  if (e.open) TtsClose();
  e.failure.clear();
  std::string voiceName = OrDefault(voice, "br4");
  e.database = MbrolaDatabasePath(voiceName);
  if (!e.mbrola.Start(e.program, e.database)) return false;
  e.open = true;  // from here MBROLA stays up until TtsClose
  LtsFreeRules();
  DurFreeDiphones();
  if (!LtsLoadRules(OrDefault(ruleFile, "portug.nrl")) || !LtsLoadExceptions(OrDefault(exceptionFile, "portug.exc"))) {
    e.failure = "Erro na base de dados de portugu\xEAs";
    return false;
  }
  if (!NormLoadAbbreviations(OrDefault(abbreviationFile, "portug.abr"))) {
    e.failure = "Erro no arquivo de abreviaturas";
    return false;
  }
  if (!ProsLoad(OrDefault(prosodyFile, "portug.pro")) || !DurLoadDiphones(OrDefault(diphoneFile, "portug.dfn"))) {
    e.failure = "Erro no arquivo de pros\xF3" "dia";
    return false;
  }
  e.fileMode = false;
  if (!e.outputName.empty()) {
    if (!e.output.Create(e.outputName)) {
      e.failure = "Arquivo de sa\xED" "da n\xE3o pode ser criado";
      return false;
    }
    e.fileMode = true;
  }
  e.ready = true;
  return true;
}

bool TtsSpeak(std::string_view text) {
  Engine& e = E();
  if (!e.ready) return false;
  if (BeloraTrim(text).empty()) return true;
  // A synthesizer that died on an earlier text is started again.
  if (!e.mbrola.Running() && !e.mbrola.Start(e.program, e.database)) return false;
  e.stopRequested = false;
  // Calls make(piece) for each piece of the text in turn while it answers true.
  auto eachPiece = [&text](auto make) {
    for (std::string_view rest = text; !rest.empty();) {
      const std::string_view piece = rest.substr(0, PieceEnd(rest));
      rest.remove_prefix(piece.size());
      if (!BeloraTrim(piece).empty() && !make(piece)) return;
    }
  };
  auto synthesize = [&e](std::string_view piece, const MbrolaProcess::SampleCallback& onSamples) {
    const std::vector<std::string> lines = MakeLines(piece);
    const long long expected = DurTotalMilliseconds(lines) * kBeloraSampleRate / 1000;
    return e.mbrola.Synthesize(lines, expected, onSamples);
  };

  bool ok = true;
  if (e.fileMode) {
    bool written = true;
    eachPiece([&](std::string_view piece) {
      ok = synthesize(piece, [&](const int16_t* s, size_t n) {
        if (!e.output.Append(s, n)) written = false;
        return true;
      });
      return ok;
    });
    return ok && written;
  }

  std::shared_ptr<TtsSampleSink> sink = e.sink ? e.sink : std::make_shared<NullSink>();
  sink->BeginSpeech();
  ImageBuffer images(*sink);
  bool stopped = false;
  eachPiece([&](std::string_view piece) {
    ok = synthesize(piece, [&](const int16_t* s, size_t n) {
      if (e.stopRequested || !images.Add(s, n)) stopped = true;
      return !stopped;
    });
    return ok && !stopped && !e.stopRequested;
  });
  if (!e.stopRequested) images.Finish();
  sink->EndSpeech();
  return ok;
}

void TtsStop() {
  Engine& e = E();
  if (e.fileMode) return;
  e.stopRequested = true;
  e.mbrola.RequestStop();
  if (e.sink) e.sink->Stop();
}

bool TtsIsSpeaking() {
  Engine& e = E();
  if (e.fileMode || !e.sink) return false;
  return e.sink->Busy();
}

void TtsClose() {
  Engine& e = E();
  if (e.fileMode) e.output.Finish();
  e.fileMode = false;
  LtsFreeRules();
  DurFreeDiphones();
  e.mbrola.Close();
  e.open = e.ready = false;
}

std::string TtsMbrolaText(std::string_view text) { return Join(MakeLines(text)); }

}  // namespace zentril
