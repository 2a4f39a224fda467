// The headless console: the written text goes to stdout in UTF-8 as a
// transcript (cursor moves, colours and clears are not shown), and keys
// come from stdin as text with xterm escape sequences for extended keys.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console_backend.h"
#include "platform/text.h"

namespace zentril {
namespace {

class PlainBackend final : public ConsoleBackend {
 public:
  PlainBackend(int inFd, int outFd) : in_(inFd), out_(outFd) {}

  int InputFd() const override { return in_; }
  KeyDecoderOptions DecoderOptions() const override { return KeyDecoderOptions{false}; }
  bool TypeAhead() const override { return false; }

  bool WantsTranscript() const override { return true; }
  void Transcript(std::string_view text) override {
    buffer_ += Cp1252ToUtf8(text);
    if (buffer_.size() >= 1 << 16) Flush();
  }
  void Flush() override {
    if (buffer_.empty()) return;
    WriteFully(out_, buffer_);
    buffer_.clear();
  }
  void Restore() override { Flush(); }

 private:
  int in_;
  int out_;
  std::string buffer_;
};

}  // namespace

bool WriteFully(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 1000);
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::unique_ptr<ConsoleBackend> MakePlainBackend(int inFd, int outFd) {
  return std::make_unique<PlainBackend>(inFd, outFd);
}

}  // namespace zentril
