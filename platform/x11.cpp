// The desktop put together: one X connection (x11_connection), the
// clipboard (x11_clipboard) and the windows (x11_windows) on it, all served
// by one Worker whose pump is the connection. The worker's thread owns
// everything X: it answers other programs that ask for the text we hold
// while the script runs, and runs the interpreter's requests one at a time;
// the interpreter's thread waits for each with a time limit. A lost
// display stops the worker, and every call then fails at once.
#include "platform/x11.h"

#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/clock.h"
#include "platform/worker.h"
#include "platform/x11_clipboard.h"
#include "platform/x11_connection.h"
#include "platform/x11_windows.h"

namespace zentril {
namespace {

// How long the interpreter's thread waits for one request of its own.
constexpr auto kRequestTime = std::chrono::seconds(10);
// How long SessionDesktop waits before trying an absent display again.
constexpr int64_t kRetryMs = 5000;

class XcbDesktop final : public X11Desktop {
 public:
  explicit XcbDesktop(std::unique_ptr<X11Connection> connection)
      : x_(std::move(connection)), clipboard_(*x_), windows_(*x_), worker_(x_.get()) {}

  ~XcbDesktop() override {
    HandOverClipboard();
    // The thread goes before the connection and the parts it serves.
    worker_.Shutdown();
  }

  XcbDesktop(const XcbDesktop&) = delete;
  XcbDesktop& operator=(const XcbDesktop&) = delete;

  ClipboardResult SetClipboardText(std::string_view cp1252) override {
    const std::optional<bool> taken =
        Run([this, text = std::string(cp1252)]() mutable { return clipboard_.Take(std::move(text)); });
    return taken.value_or(false) ? ClipboardResult::Done : ClipboardResult::Failed;
  }

  std::string ClipboardText() override { return Run([this] { return clipboard_.Fetch(); }).value_or(std::string()); }

  std::optional<std::string> ForegroundWindowTitle() override {
    // (found, title): a nested optional trips g++'s uninitialised-use check.
    const auto found = Run([this] {
      std::optional<std::string> title = windows_.ForegroundTitle();
      return std::make_pair(title.has_value(), title.value_or(std::string()));
    });
    if (!found || !found->first) return std::nullopt;
    return found->second;
  }

  void HandOverClipboard() override { Run([this] { return clipboard_.SaveWithManager(); }); }

  bool Alive() const override { return worker_.Running(); }

 private:
  // Runs `fn` on the worker and waits for its result; nothing when the
  // connection is gone or the worker did not get to it in time.
  template <typename Fn>
  auto Run(Fn fn) -> std::optional<std::invoke_result_t<Fn&>> {
    return worker_.Call(
        [this, fn = std::move(fn)]() mutable {
          auto result = fn();
          x_->Flush();
          return result;
        },
        kRequestTime);
  }

  std::unique_ptr<X11Connection> x_;
  X11Clipboard clipboard_;
  X11Windows windows_;
  Worker worker_;  // last: its thread starts once everything it serves exists
};

}  // namespace

std::unique_ptr<X11Desktop> X11Desktop::Connect(const std::string& display) {
  std::unique_ptr<X11Connection> connection = X11Connection::Open(display);
  if (!connection) return nullptr;
  return std::make_unique<XcbDesktop>(std::move(connection));
}

X11Desktop* SessionDesktop() {
  static std::unique_ptr<X11Desktop> desktop;
  static int64_t nextTry = std::numeric_limits<int64_t>::min();
  if (desktop && desktop->Alive()) return desktop.get();
  // First use, or the connection was lost: connect again, but not more than
  // once in a while when the display stays away.
  const int64_t now = MonotonicMs();
  if (now < nextTry) return nullptr;
  const char* display = std::getenv("DISPLAY");
  desktop = X11Desktop::Connect(display ? display : "");
  if (!desktop) nextTry = now + kRetryMs;
  return desktop.get();
}

}  // namespace zentril
