// Belora, the Portuguese text-to-speech engine: text in, Brazilian speech
// out through MBROLA and the br4 voice. One engine per process.
//
// Calling order: TtsSetOutputFile (optional), TtsOpen, TtsSetRatePitch
// (optional), any number of TtsSpeak with TtsIsSpeaking and TtsStop in
// between, TtsClose. In play mode the samples go to the sample sink; in file
// mode they go to a 16 kHz mono 16-bit WAV file whose header is right after
// TtsClose.
//
// Layer: tts/ is a pure engine below speech/: it is handed its settings and
// paths (speech/belora_synth reads [BELORATTS]) and uses only platform/
// (the MBROLA child process, file look-ups).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zentril {

// Where the samples of play mode go: the wave player plugs in here.
class TtsSampleSink {
 public:
  virtual ~TtsSampleSink() = default;
  // Called around each text: the player switches its own playback
  // adjustments (quick playback, 8-bit conversion) off and back.
  virtual void BeginSpeech() {}
  virtual void EndSpeech() {}
  // Queues samples; may wait while the queue is full. Returns false when the
  // audio was stopped, which ends the synthesis of the text.
  virtual bool Write(const int16_t* samples, size_t count, int sampleRate) = 0;
  // Drops everything queued and stops at once.
  virtual void Stop() = 0;
  // Whether queued audio is still playing.
  virtual bool Busy() = 0;
};

// Without a sink, play mode speaks to nowhere (the silent fall-back).
void TtsSetSampleSink(std::shared_ptr<TtsSampleSink> sink);

// An empty argument stands for its default: "br4", "portug.nrl",
// "portug.exc", "portug.abr", "portug.pro", "portug.dfn".
bool TtsOpen(std::string_view voice, std::string_view ruleFile, std::string_view exceptionFile,
             std::string_view abbreviationFile, std::string_view prosodyFile, std::string_view diphoneFile);
// Takes effect at the next TtsOpen; empty means playing.
void TtsSetOutputFile(std::string_view name);
// Every duration is multiplied by the first factor (smaller is faster),
// every pitch value by the second.
void TtsSetRatePitch(double durationFactor, double pitchFactor);
bool TtsSpeak(std::string_view text);
void TtsStop();
bool TtsIsSpeaking();
void TtsClose();

// The failure text of the last TtsOpen (Windows-1252), empty after success.
std::string TtsFailureText();
bool TtsIsOpen();

// The MBROLA program to run; "mbrola" (found through PATH) by default.
void TtsSetMbrolaProgram(std::string_view program);

// The MBROLA lines that TtsSpeak would hand over for one text, for tests
// and tools, with the data loaded by TtsOpen (or by the loaders of each
// stage).
std::string TtsMbrolaText(std::string_view text);

}  // namespace zentril
