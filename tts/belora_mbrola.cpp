// One child per engine, started at open and ended at close. Pipes are
// non-blocking and served by one poll loop, so a long text can never
// deadlock with MBROLA writing samples while we are still writing lines.
#include "tts/belora_mbrola.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/paths.h"

namespace zentril {

namespace {

// Silence the startup check asks for: 40 ms.
constexpr int kProbeMs = 40;
// Once the expected samples are in, this long without data ends the text.
constexpr int kTailIdleMs = 15;
// Without any data for this long the process is taken as stuck.
constexpr int kStallMs = 3000;
// The pause that marks the end of a stopped text's output, and the level
// under which a sample counts as quiet.
constexpr int kDrainPauseMs = 500;
constexpr int kQuietLevel = 256;

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string MbrolaDatabasePath(const std::string& voice) {
  if (voice.find('/') != std::string::npos) return voice;
  std::string debian = "/usr/share/mbrola/" + voice + "/" + voice;
  if (ReadableFile(debian)) return debian;
  return voice;
}

MbrolaProcess::~MbrolaProcess() { Close(); }

bool MbrolaProcess::Start(const std::string& program, const std::string& database) {
  Close();
  lastError_.clear();
  if (!ReadableFile(database)) {
    lastError_ = "voice database not found: " + database;
    return false;
  }
  if (!child_.Start({program, "-e", database, "-", "-.raw"}, lastError_)) return false;

  // The voice answers a short silence, or the database was refused.
  long long got = 0;
  bool ok = Synthesize({"_ " + std::to_string(kProbeMs)}, 0,
                       [&got](const int16_t*, size_t n) {
                         got += static_cast<long long>(n);
                         return true;
                       });
  if (!ok || got == 0) {
    std::string why = lastError_;
    Close();
    lastError_ = why.empty() ? "the voice gave no sound" : why;
    return false;
  }
  return true;
}

void MbrolaProcess::Close() {
  pending_.clear();
  // End of input makes MBROLA quit; give it a moment, then insist.
  child_.Close(100);
}

void MbrolaProcess::ReadErrors() {
  char buf[1024];
  while (child_.Running()) {
    const long n = child_.ReadErrors(buf, sizeof buf);
    if (n <= 0) break;
    errorSeen_ = true;
    lastError_.append(buf, static_cast<size_t>(n));
    if (lastError_.size() > 255) lastError_.erase(0, lastError_.size() - 255);
  }
}

MbrolaProcess::Wait MbrolaProcess::Pump(int timeoutMs, bool wantWrite, bool& writable,
                                        const SampleCallback* onSamples, bool& keepGoing) {
  const ChildProcess::Ready ready = child_.Wait(timeoutMs, wantWrite);
  writable = ready.writable;
  if (ready.failed) return Wait::Dead;
  if (ready.errors) ReadErrors();
  if (ready.inputGone) return Wait::Dead;
  bool gotData = false;
  if (ready.output) {
    uint8_t buf[16384];
    while (true) {
      const long n = child_.ReadOutput(buf, sizeof buf);
      if (n == 0) return Wait::Dead;
      if (n < 0) break;
      gotData = true;
      pending_.insert(pending_.end(), buf, buf + n);
      size_t whole = pending_.size() / 2;
      if (whole > 0 && onSamples != nullptr && keepGoing) {
        std::vector<int16_t> samples(whole);
        for (size_t k = 0; k < whole; ++k)
          samples[k] = static_cast<int16_t>(pending_[2 * k] | (pending_[2 * k + 1] << 8));
        if (!(*onSamples)(samples.data(), whole)) keepGoing = false;
      }
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(whole * 2));
    }
  }
  return gotData ? Wait::Data : Wait::Idle;
}

bool MbrolaProcess::Synthesize(const std::vector<std::string>& lines, long long expectedSamples,
                               const SampleCallback& onSamples) {
  if (!child_.Running()) return false;
  errorSeen_ = false;
  stopRequested_ = false;
  std::string input;
  // An empty line is only sent as the last one, so that the flush follows a
  // line of the text.
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty() || i + 1 == lines.size()) input += lines[i] + "\n";
  input += "#\n";
  size_t written = 0;
  long long received = 0;
  bool keepGoing = true;
  SampleCallback counting = [&](const int16_t* s, size_t n) {
    received += static_cast<long long>(n);
    return onSamples(s, n);
  };
  // MBROLA's output falls a little short of the summed durations.
  // At least one sample must come, however slowly the voice loads.
  long long enough = std::max(1LL, expectedSamples - expectedSamples / 10 - 1600);
  long long lastData = NowMs();
  while (true) {
    if (stopRequested_ || !keepGoing) {
      // Finish the line being written, so that the flush stands alone.
      size_t nl = input.find('\n', written);
      std::string tail = nl == std::string::npos ? std::string() : input.substr(written, nl + 1 - written);
      Abort(tail + "#\n");
      return !errorSeen_;
    }
    bool wantWrite = written < input.size();
    bool writable = false;
    Wait w = Pump(wantWrite ? 50 : kTailIdleMs, wantWrite, writable, &counting, keepGoing);
    if (w == Wait::Dead) {
      lastError_ = "MBROLA ended";
      Close();
      return false;
    }
    if (writable && wantWrite) {
      const long n = child_.Write(input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      else if (n < 0) {
        lastError_ = "MBROLA ended";
        Close();
        return false;
      }
    }
    long long now = NowMs();
    if (w == Wait::Data) {
      lastData = now;
      continue;
    }
    if (written < input.size()) {
      if (!writable && now - lastData > kStallMs) break;
      continue;
    }
    if (received >= enough && now - lastData >= kTailIdleMs) break;
    if (now - lastData > kStallMs) break;
  }
  ReadErrors();
  return !errorSeen_;
}

void MbrolaProcess::Abort(const std::string& tail) {
  if (!child_.Running()) return;
  child_.Interrupt();
  // A flush after the signal puts MBROLA back at the start of a text. A
  // pause sent after it comes out after whatever the stopped text still
  // had, so once that pause is in, nothing of the old text is left to come
  // and the next text starts at once (waiting for the pipe to fall quiet
  // instead cost every stop two idle periods).
  const std::string input = tail + "_ " + std::to_string(kDrainPauseMs) + "\n#\n";
  const long long quietWanted = static_cast<long long>(kDrainPauseMs) * kBeloraSampleRate / 1000 * 9 / 10;
  long long quietRun = 0;
  SampleCallback measure = [&quietRun](const int16_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) quietRun = std::abs(s[i]) <= kQuietLevel ? quietRun + 1 : 0;
    return true;
  };
  size_t sent = 0;
  long long start = NowMs();
  long long lastData = start;
  bool keepGoing = true;
  while (true) {
    bool wantWrite = sent < input.size();
    bool writable = false;
    Wait w = Pump(kTailIdleMs, wantWrite, writable, &measure, keepGoing);
    if (w == Wait::Dead) {
      Close();
      return;
    }
    if (writable && wantWrite) {
      const long n = child_.Write(input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<size_t>(n);
    }
    long long now = NowMs();
    if (w == Wait::Data) lastData = now;
    if (sent == input.size() && quietRun >= quietWanted) break;
    // A voice that gives no pause back: the old rule, quiet for a while.
    if (sent == input.size() && now - lastData >= 2 * kTailIdleMs) break;
    if (now - start > kStallMs) break;
  }
  pending_.clear();
}

}  // namespace zentril
