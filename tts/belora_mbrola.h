// The MBROLA synthesizer as one long-lived child process: phoneme lines go
// to its standard input, raw 16-bit samples at 16000 Hz come back on its
// standard output. A line "#" makes it flush; SIGUSR1 drops the speech in
// progress. It runs with -e, so a missing diphone becomes silence and a
// warning on its standard error, which counts as an error of that synthesis.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace zentril {

inline constexpr int kBeloraSampleRate = 16000;

class MbrolaProcess {
 public:
  MbrolaProcess() = default;
  ~MbrolaProcess();
  MbrolaProcess(const MbrolaProcess&) = delete;
  MbrolaProcess& operator=(const MbrolaProcess&) = delete;

  // Starts the program on a voice database and waits until it has answered
  // a short silence; false (and nothing left running) when the program or
  // the voice is missing or broken.
  bool Start(const std::string& program, const std::string& database);
  void Close();
  bool Running() const { return child_.Running(); }

  // Receives the samples as they come; returns false to stop the synthesis.
  using SampleCallback = std::function<bool(const int16_t* samples, size_t count)>;

  // Writes the lines (each gets a line end) and a flush, delivering the
  // samples until the utterance of about expectedSamples has come out. False
  // when MBROLA complained or the process failed. A callback returning false
  // aborts: the rest is dropped and the process is ready for the next text.
  bool Synthesize(const std::vector<std::string>& lines, long long expectedSamples, const SampleCallback& onSamples);

  // Asks a running synthesis to stop at its next chance.
  void RequestStop() { stopRequested_ = true; }

  const std::string& LastError() const { return lastError_; }

 private:
  enum class Wait { Data, Idle, Dead };
  // Reads what is there within timeoutMs; samples go to the callback.
  Wait Pump(int timeoutMs, bool wantWrite, bool& writable, const SampleCallback* onSamples, bool& keepGoing);
  // Stops the speech in progress after writing the tail (the rest of a
  // half-written line and the flush) and drops what is still coming.
  void Abort(const std::string& tail);
  void ReadErrors();

  ChildProcess child_;
  std::vector<uint8_t> pending_;  // an odd byte left from the last read
  bool errorSeen_ = false;
  bool stopRequested_ = false;
  std::string lastError_;
};

// Path of the voice database for a voice name: a name holding a "/" is a
// path; otherwise the Debian place /usr/share/mbrola/NAME/NAME when it
// exists, else the name itself.
std::string MbrolaDatabasePath(const std::string& voice);

}  // namespace zentril
