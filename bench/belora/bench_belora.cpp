// Belora benchmarks.
//
// 1. Latency: time from TtsSpeak of a 20-word sentence to the first sample
//    reaching the sample sink (goal: under 20 ms), median and worst of 30.
// 2. Speed: seconds of audio made per second of wall time, for Belora (text
//    to samples, file mode) and for `espeak-ng -v mb-br4` on the same text
//    (its own rules driving the same MBROLA voice), and their ratio.
//
// usage: bench_belora [DATA_DIR]   (default: the source tree's data/belora)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tts/tts.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kSentence =
    "Hoje de manh\xE3 o meu vizinho saiu cedo de casa para comprar p\xE3o fresco e leite na padaria da "
    "esquina.";  // 20 words

class FirstSampleSink : public zentril::TtsSampleSink {
 public:
  bool Write(const int16_t*, size_t n, int) override {
    if (!seen) {
      first = Clock::now();
      seen = true;
    }
    samples += n;
    return true;
  }
  void Stop() override {}
  bool Busy() override { return false; }
  Clock::time_point first;
  bool seen = false;
  size_t samples = 0;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool Open(const std::string& dir) {
  return zentril::TtsOpen("br4", dir + "portug.nrl", dir + "portug.exc", dir + "portug.abr", dir + "portug.pro",
                          dir + "portug.dfn");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zentril;
  std::string dir = argc > 1 ? std::string(argv[1]) + "/" : std::string(ZENTRIL_SOURCE_DIR "/data/belora/");

  auto sink = std::make_shared<FirstSampleSink>();
  TtsSetSampleSink(sink);
  if (!Open(dir)) {
    std::fprintf(stderr, "TtsOpen failed: %s\n", TtsFailureText().c_str());
    return 1;
  }
  TtsSetRatePitch(0.8, 1.0);
  std::vector<double> latency;
  for (int i = 0; i < 31; ++i) {
    sink->seen = false;
    auto start = Clock::now();
    TtsSpeak(kSentence);
    if (i > 0) latency.push_back(Ms(sink->first - start));  // the first run warms the caches
  }
  std::sort(latency.begin(), latency.end());
  std::printf("first sample after TtsSpeak (20 words): median %.2f ms, worst %.2f ms (goal < 20 ms)\n",
              latency[latency.size() / 2], latency.back());
  TtsClose();

  // Speed on a longer text: the sentence ten times.
  std::string text;
  for (int i = 0; i < 10; ++i) text += std::string(kSentence) + " ";
  std::string wav = "/tmp/bench_belora.wav";
  TtsSetOutputFile(wav);
  if (!Open(dir)) return 1;
  TtsSetRatePitch(0.8, 1.0);
  auto start = Clock::now();
  TtsSpeak(text);
  double belora = Ms(Clock::now() - start) / 1000.0;
  TtsClose();
  TtsSetOutputFile("");
  FILE* f = std::fopen(wav.c_str(), "rb");
  long bytes = 0;
  if (f) {
    std::fseek(f, 0, SEEK_END);
    bytes = std::ftell(f) - 44;
    std::fclose(f);
  }
  double beloraAudio = bytes / 32000.0;

  // espeak-ng speaks UTF-8; the sentence above is Windows-1252.
  std::string utf8;
  for (unsigned char c : text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  std::string txt = "/tmp/bench_belora.txt";
  if (FILE* t = std::fopen(txt.c_str(), "wb")) {
    std::fwrite(utf8.data(), 1, utf8.size(), t);
    std::fclose(t);
  }
  std::string espeakWav = "/tmp/bench_espeak.wav";
  std::string cmd = "espeak-ng -v mb-br4 -f " + txt + " -w " + espeakWav + " 2>/dev/null";
  start = Clock::now();
  int rc = std::system(cmd.c_str());
  double espeak = Ms(Clock::now() - start) / 1000.0;
  double espeakAudio = 0;
  if (rc == 0) {
    if (FILE* e = std::fopen(espeakWav.c_str(), "rb")) {
      std::fseek(e, 0, SEEK_END);
      espeakAudio = (std::ftell(e) - 44) / 32000.0;  // 16 kHz mono 16-bit as well
      std::fclose(e);
    }
  }
  std::printf("Belora:          %.2f s of audio in %.3f s (%.0fx real time)\n", beloraAudio, belora,
              beloraAudio / belora);
  if (espeakAudio > 0) {
    std::printf("espeak-ng mb-br4: %.2f s of audio in %.3f s (%.0fx real time)\n", espeakAudio, espeak,
                espeakAudio / espeak);
    std::printf("speed ratio Belora / espeak-ng (audio seconds per second): %.2f\n",
                (beloraAudio / belora) / (espeakAudio / espeak));
  } else {
    std::printf("espeak-ng -v mb-br4 did not run\n");
  }
  return 0;
}
