// The CLIPBOARD selection and the foreground window over XCB. One thread
// owns the connection: it answers other programs that ask for the text we
// hold (large texts in INCR pieces), and runs the requests of the
// interpreter's thread one at a time. XCB rather than Xlib because a
// display that goes away must not end the program.
#include "platform/x11.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace zentril {
namespace {

using Clock = std::chrono::steady_clock;

// How long another program has to answer one step of a transfer.
constexpr auto kAnswerTime = std::chrono::seconds(2);
// A receiver that stops taking the pieces of a large text is dropped.
constexpr auto kIncrIdle = std::chrono::seconds(10);
// The most of a pasted text that is kept; the interpreter's readers take at
// most 1 MiB of it.
constexpr size_t kMaxPaste = 16u << 20;
// How long the interpreter's thread waits for one request of its own.
constexpr auto kRequestTime = std::chrono::seconds(10);

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

// Linux programs expect "\n" alone; scripts were written for "\r\n".
std::string ToLinuxLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string ToWindowsLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::string Cp1252ToLatin1(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (Cp1252ToUnicode(static_cast<unsigned char>(c)) > 0xFF) c = '?';
  }
  return out;
}

std::string Latin1ToCp1252(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80 || b >= 0xA0) continue;
    const int mapped = UnicodeToCp1252(b);
    c = mapped < 0 ? '?' : static_cast<char>(mapped);
  }
  return out;
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

struct Atoms {
  xcb_atom_t clipboard, utf8, text, targets, timestamp, incr, manager, saveTargets;
  xcb_atom_t activeWindow, netWmName, paste, serverTime, save;
};

// A large text going to one receiver piece by piece (ICCCM INCR).
struct IncrSend {
  xcb_window_t requestor;
  xcb_atom_t property;
  xcb_atom_t type;
  std::shared_ptr<const std::string> data;
  size_t offset = 0;
  bool finished = false;  // the closing empty piece was written
  Clock::time_point lastActivity;
};

class XcbDesktop final : public X11Desktop {
 public:
  XcbDesktop(xcb_connection_t* conn, const xcb_screen_t& screen) : conn_(conn), root_(screen.root) {
    window_ = xcb_generate_id(conn_);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    static constexpr std::string_view kName = "zentril";
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        kName.size(), kName.data());
    InternAtoms();
    // Pieces below the core request limit need no BIG-REQUESTS on either side.
    const size_t maxRequest = static_cast<size_t>(xcb_get_setup(conn_)->maximum_request_length) * 4;
    chunk_ = std::min<size_t>(256u << 10, maxRequest > 1024 ? maxRequest - 512 : 4096);
    xcb_flush(conn_);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { Loop(); });
  }

  ~XcbDesktop() override {
    HandOverClipboard();
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    Wake();
    thread_.join();
    if (wakeFd_ >= 0) close(wakeFd_);
    xcb_disconnect(conn_);
  }

  XcbDesktop(const XcbDesktop&) = delete;
  XcbDesktop& operator=(const XcbDesktop&) = delete;

  ClipboardResult SetClipboardText(std::string_view cp1252) override {
    std::string text(cp1252);
    const std::optional<bool> taken =
        Run<bool>([this, text = std::move(text)]() mutable { return TakeClipboard(std::move(text)); });
    return taken.value_or(false) ? ClipboardResult::Done : ClipboardResult::Failed;
  }

  std::string ClipboardText() override {
    return Run<std::string>([this] { return FetchClipboard(); }).value_or(std::string());
  }

  std::optional<std::string> ForegroundWindowTitle() override {
    // (found, title): a nested optional trips g++'s uninitialised-use check.
    const auto found = Run<std::pair<bool, std::string>>([this] {
      std::optional<std::string> title = FindForegroundTitle();
      return std::make_pair(title.has_value(), title.value_or(std::string()));
    });
    if (!found || !found->first) return std::nullopt;
    return found->second;
  }

  void HandOverClipboard() override { Run<bool>([this] { return SaveWithManager(); }); }

  bool Alive() const override { return alive_; }

 private:
  struct Job {
    std::function<void()> work;
    bool done = false;
  };

  // Runs `fn` on the connection's thread and waits for its result; nothing
  // when the connection is gone or the thread did not get to it in time.
  template <typename T>
  std::optional<T> Run(std::function<T()> fn) {
    if (!alive_) return std::nullopt;
    auto result = std::make_shared<std::optional<T>>();
    auto job = std::make_shared<Job>();
    job->work = [result, fn = std::move(fn)] { result->emplace(fn()); };
    {
      std::lock_guard lock(mu_);
      if (stop_ || !threadRunning_) return std::nullopt;
      jobs_.push_back(job);
    }
    Wake();
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, kRequestTime, [&] { return job->done; });
    if (!job->done) return std::nullopt;
    return std::move(*result);
  }

  void Wake() {
    const uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof one);
  }

  void InternAtoms() {
    static constexpr const char* kNames[] = {
        "CLIPBOARD", "UTF8_STRING", "TEXT", "TARGETS", "TIMESTAMP", "INCR", "CLIPBOARD_MANAGER",
        "SAVE_TARGETS", "_NET_ACTIVE_WINDOW", "_NET_WM_NAME", "ZENTRIL_PASTE", "ZENTRIL_TIME",
        "ZENTRIL_SAVE"};
    constexpr size_t n = std::size(kNames);
    xcb_intern_atom_cookie_t cookies[n];
    for (size_t i = 0; i < n; ++i) {
      cookies[i] = xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(kNames[i])), kNames[i]);
    }
    xcb_atom_t got[n];
    for (size_t i = 0; i < n; ++i) {
      XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn_, cookies[i], nullptr));
      got[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    atoms_ = Atoms{got[0], got[1], got[2],  got[3],  got[4],  got[5], got[6],
                   got[7], got[8], got[9], got[10], got[11], got[12]};
  }

  // ---- the connection's thread ----

  void Loop() {
    const int xfd = xcb_get_file_descriptor(conn_);
    for (;;) {
      Dispatch();
      if (xcb_connection_has_error(conn_)) break;
      std::shared_ptr<Job> job;
      {
        std::lock_guard lock(mu_);
        if (stop_) break;
        if (!jobs_.empty()) {
          job = jobs_.front();
          jobs_.pop_front();
        }
      }
      if (job) {
        job->work();
        xcb_flush(conn_);
        {
          std::lock_guard lock(mu_);
          job->done = true;
        }
        cv_.notify_all();
        continue;
      }
      xcb_flush(conn_);
      pollfd fds[2] = {{xfd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      const int timeout = incrs_.empty() ? -1 : 1000;
      if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
        uint64_t count;
        (void)!read(wakeFd_, &count, sizeof count);
      }
      DropIdleTransfers();
    }
    alive_ = false;
    {
      std::lock_guard lock(mu_);
      threadRunning_ = false;
      for (auto& job : jobs_) job->done = true;  // their results stay empty: the fallback
      jobs_.clear();
    }
    cv_.notify_all();
  }

  void Dispatch() {
    while (XcbPtr<xcb_generic_event_t> ev{xcb_poll_for_event(conn_)}) Handle(*ev);
  }

  // The next event `match` accepts, handling all others meanwhile; null when
  // none came before the deadline or the connection broke.
  XcbPtr<xcb_generic_event_t> WaitEvent(const std::function<bool(const xcb_generic_event_t&)>& match,
                                        Clock::time_point deadline) {
    xcb_flush(conn_);
    const int xfd = xcb_get_file_descriptor(conn_);
    for (;;) {
      while (XcbPtr<xcb_generic_event_t> ev{xcb_poll_for_event(conn_)}) {
        if (match(*ev)) return ev;
        Handle(*ev);
      }
      if (xcb_connection_has_error(conn_)) return nullptr;
      const int left = MillisecondsUntil(deadline);
      if (left <= 0) return nullptr;
      pollfd fd{xfd, POLLIN, 0};
      poll(&fd, 1, left);
    }
  }

  // Our window's answer to a conversion of `selection`: the property the
  // owner filled (XCB_ATOM_NONE when it refused); nothing when no answer came.
  std::optional<xcb_atom_t> WaitSelectionNotify(xcb_atom_t selection, Clock::time_point deadline) {
    auto ev = WaitEvent(
        [this, selection](const xcb_generic_event_t& e) {
          if ((e.response_type & ~0x80) != XCB_SELECTION_NOTIFY) return false;
          const auto& note = reinterpret_cast<const xcb_selection_notify_event_t&>(e);
          return note.requestor == window_ && note.selection == selection;
        },
        deadline);
    if (!ev) return std::nullopt;
    return reinterpret_cast<const xcb_selection_notify_event_t&>(*ev).property;
  }

  // The server's time of the next new value of our window's property `atom`.
  std::optional<xcb_timestamp_t> WaitNewValue(xcb_atom_t atom, Clock::time_point deadline) {
    auto ev = WaitEvent(
        [this, atom](const xcb_generic_event_t& e) {
          if ((e.response_type & ~0x80) != XCB_PROPERTY_NOTIFY) return false;
          const auto& note = reinterpret_cast<const xcb_property_notify_event_t&>(e);
          return note.window == window_ && note.atom == atom && note.state == XCB_PROPERTY_NEW_VALUE;
        },
        deadline);
    if (!ev) return std::nullopt;
    return reinterpret_cast<const xcb_property_notify_event_t&>(*ev).time;
  }

  void Handle(const xcb_generic_event_t& ev) {
    switch (ev.response_type & ~0x80) {
      case XCB_SELECTION_REQUEST:
        Serve(reinterpret_cast<const xcb_selection_request_event_t&>(ev));
        break;
      case XCB_SELECTION_CLEAR: {
        const auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(ev);
        // A clear made before we took the selection again is stale.
        if (clear.selection == atoms_.clipboard && (ownTime_ == XCB_CURRENT_TIME || clear.time >= ownTime_)) {
          owning_ = false;
        }
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto& note = reinterpret_cast<const xcb_property_notify_event_t&>(ev);
        if (note.state == XCB_PROPERTY_DELETE) ContinueTransfer(note.window, note.atom);
        break;
      }
      default:
        break;
    }
  }

  xcb_timestamp_t ServerTime() {
    xcb_change_property(conn_, XCB_PROP_MODE_APPEND, window_, atoms_.serverTime, XCB_ATOM_INTEGER, 32, 0, nullptr);
    return WaitNewValue(atoms_.serverTime, Clock::now() + kAnswerTime).value_or(XCB_CURRENT_TIME);
  }

  xcb_window_t SelectionOwner(xcb_atom_t selection) {
    XcbPtr<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, selection), nullptr));
    return reply ? reply->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
  }

  bool TakeClipboard(std::string text) {
    held_ = std::move(text);
    const std::string linux = ToLinuxLines(held_);
    utf8_ = std::make_shared<const std::string>(Cp1252ToUtf8(linux));
    latin1_ = std::make_shared<const std::string>(Cp1252ToLatin1(linux));
    ownTime_ = ServerTime();
    xcb_set_selection_owner(conn_, window_, atoms_.clipboard, ownTime_);
    owning_ = SelectionOwner(atoms_.clipboard) == window_;
    return owning_;
  }

  // ---- serving what we hold ----

  void Serve(const xcb_selection_request_event_t& req) {
    xcb_selection_notify_event_t note{};
    note.response_type = XCB_SELECTION_NOTIFY;
    note.time = req.time;
    note.requestor = req.requestor;
    note.selection = req.selection;
    note.target = req.target;
    note.property = XCB_ATOM_NONE;
    // Clients older than ICCCM 2 name no property: the target stands for it.
    const xcb_atom_t property = req.property == XCB_ATOM_NONE ? req.target : req.property;
    const bool ours = owning_ && req.selection == atoms_.clipboard &&
                      (req.time == XCB_CURRENT_TIME || ownTime_ == XCB_CURRENT_TIME || req.time >= ownTime_);
    if (ours && Answer(req.requestor, property, req.target)) note.property = property;
    xcb_send_event(conn_, 0, req.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&note));
    xcb_flush(conn_);
  }

  bool Answer(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t target) {
    if (target == atoms_.targets) {
      const xcb_atom_t list[] = {atoms_.targets, atoms_.timestamp, atoms_.utf8, XCB_ATOM_STRING, atoms_.text};
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                          static_cast<uint32_t>(std::size(list)), list);
      return true;
    }
    if (target == atoms_.timestamp) {
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &ownTime_);
      return true;
    }
    if (target == atoms_.utf8 || target == atoms_.text) return SendText(requestor, property, atoms_.utf8, utf8_);
    if (target == XCB_ATOM_STRING) return SendText(requestor, property, XCB_ATOM_STRING, latin1_);
    return false;
  }

  bool SendText(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                const std::shared_ptr<const std::string>& data) {
    if (!data) return false;
    if (data->size() <= chunk_) {
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                          static_cast<uint32_t>(data->size()), data->data());
      return true;
    }
    // Too large for one request: announce the size, then a piece each time
    // the receiver deletes the property.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn_, requestor, XCB_CW_EVENT_MASK, &mask);
    const auto size = static_cast<uint32_t>(data->size());
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, requestor, property, atoms_.incr, 32, 1, &size);
    incrs_.push_back(IncrSend{requestor, property, type, data, 0, false, Clock::now()});
    return true;
  }

  void ContinueTransfer(xcb_window_t window, xcb_atom_t property) {
    auto it = std::find_if(incrs_.begin(), incrs_.end(), [&](const IncrSend& s) {
      return s.requestor == window && s.property == property;
    });
    if (it == incrs_.end()) return;
    if (it->finished) {
      EndTransfer(it);
      return;
    }
    const size_t n = std::min(chunk_, it->data->size() - it->offset);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, property, it->type, 8, static_cast<uint32_t>(n),
                        it->data->data() + it->offset);
    it->offset += n;
    it->finished = n == 0;
    it->lastActivity = Clock::now();
    xcb_flush(conn_);
  }

  void EndTransfer(std::vector<IncrSend>::iterator it) {
    const xcb_window_t window = it->requestor;
    incrs_.erase(it);
    const bool more = std::any_of(incrs_.begin(), incrs_.end(), [&](const IncrSend& s) { return s.requestor == window; });
    if (!more) {
      const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
      xcb_change_window_attributes(conn_, window, XCB_CW_EVENT_MASK, &none);
    }
  }

  void DropIdleTransfers() {
    const auto now = Clock::now();
    for (auto it = incrs_.begin(); it != incrs_.end();) {
      if (now - it->lastActivity > kIncrIdle) {
        EndTransfer(it);
        it = incrs_.begin();
      } else {
        ++it;
      }
    }
  }

  // ---- fetching what another program holds ----

  std::string FetchClipboard() {
    // The server's word, not owning_: another program's claim may still be
    // on its way to us as a SelectionClear.
    const xcb_window_t owner = SelectionOwner(atoms_.clipboard);
    if (owner == XCB_WINDOW_NONE) return {};
    if (owner == window_) return held_;
    for (const xcb_atom_t target : {atoms_.utf8, static_cast<xcb_atom_t>(XCB_ATOM_STRING)}) {
      xcb_delete_property(conn_, window_, atoms_.paste);
      xcb_convert_selection(conn_, window_, atoms_.clipboard, target, atoms_.paste, XCB_CURRENT_TIME);
      const std::optional<xcb_atom_t> answer = WaitSelectionNotify(atoms_.clipboard, Clock::now() + kAnswerTime);
      if (!answer) return {};
      if (*answer == XCB_ATOM_NONE) continue;
      xcb_atom_t type = XCB_ATOM_NONE;
      const std::optional<std::string> bytes = ReadPasteProperty(type);
      if (!bytes) return {};
      const bool utf8 = type == atoms_.utf8 || (type != XCB_ATOM_STRING && target == atoms_.utf8);
      return ToWindowsLines(utf8 ? Utf8ToCp1252(*bytes) : Latin1ToCp1252(*bytes));
    }
    return {};
  }

  // Reads and deletes our paste property; follows an INCR transfer. `type`
  // gets the type of the text.
  std::optional<std::string> ReadPasteProperty(xcb_atom_t& type) {
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 1, window_, atoms_.paste, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
        nullptr));
    if (!reply) return std::nullopt;
    type = reply->type;
    if (reply->type != atoms_.incr) {
      if (reply->format != 8) return std::string();
      return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                         static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    }
    // Deleting the INCR property asked for the first piece.
    std::string out;
    for (;;) {
      if (!WaitNewValue(atoms_.paste, Clock::now() + kAnswerTime)) return std::nullopt;
      XcbPtr<xcb_get_property_reply_t> piece(xcb_get_property_reply(
          conn_, xcb_get_property(conn_, 1, window_, atoms_.paste, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
          nullptr));
      if (!piece) return std::nullopt;
      const auto n = static_cast<size_t>(xcb_get_property_value_length(piece.get()));
      if (n == 0) return out;
      type = piece->type;
      if (piece->format == 8 && out.size() < kMaxPaste) {
        out.append(static_cast<const char*>(xcb_get_property_value(piece.get())), std::min(n, kMaxPaste - out.size()));
      }
    }
  }

  // ---- the clipboard manager ----

  bool SaveWithManager() {
    if (!owning_ || SelectionOwner(atoms_.manager) == XCB_WINDOW_NONE) return false;
    xcb_convert_selection(conn_, window_, atoms_.manager, atoms_.saveTargets, atoms_.save, XCB_CURRENT_TIME);
    // The manager asks for our targets and text meanwhile; WaitEvent serves them.
    const std::optional<xcb_atom_t> answer =
        WaitSelectionNotify(atoms_.manager, Clock::now() + std::chrono::seconds(1));
    return answer && *answer != XCB_ATOM_NONE;
  }

  // ---- window titles ----

  std::optional<std::string> TitleOf(xcb_window_t window) {
    XcbPtr<xcb_get_property_reply_t> net(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, window, atoms_.netWmName, atoms_.utf8, 0, 1024), nullptr));
    if (net && net->type == atoms_.utf8 && net->format == 8) {
      return Utf8ToCp1252(std::string_view(static_cast<const char*>(xcb_get_property_value(net.get())),
                                           static_cast<size_t>(xcb_get_property_value_length(net.get()))));
    }
    XcbPtr<xcb_get_property_reply_t> old(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!old || old->type == XCB_ATOM_NONE || old->format != 8) return std::nullopt;
    const std::string_view bytes(static_cast<const char*>(xcb_get_property_value(old.get())),
                                 static_cast<size_t>(xcb_get_property_value_length(old.get())));
    return old->type == atoms_.utf8 ? Utf8ToCp1252(bytes) : Latin1ToCp1252(bytes);
  }

  std::optional<std::string> FindForegroundTitle() {
    xcb_window_t window = XCB_WINDOW_NONE;
    XcbPtr<xcb_get_property_reply_t> active(xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, root_, atoms_.activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (active && active->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(active.get()) >= 4) {
      std::memcpy(&window, xcb_get_property_value(active.get()), sizeof window);
    }
    if (window == XCB_WINDOW_NONE) {
      // No window manager says which window is active: the focus decides.
      XcbPtr<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
      if (focus) window = focus->focus;
    }
    // Focus may sit on a child of the titled top-level window.
    for (int depth = 0; depth < 32 && window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT &&
                        window != root_;
         ++depth) {
      if (std::optional<std::string> title = TitleOf(window)) return title;
      XcbPtr<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, window), nullptr));
      if (!tree) break;
      window = tree->parent;
    }
    return std::nullopt;
  }

  xcb_connection_t* conn_;
  xcb_window_t root_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  Atoms atoms_{};
  size_t chunk_ = 4096;
  int wakeFd_ = -1;

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Job>> jobs_;
  bool stop_ = false;
  bool threadRunning_ = true;
  std::atomic<bool> alive_{true};
  std::thread thread_;

  // Owned by the connection's thread.
  bool owning_ = false;
  xcb_timestamp_t ownTime_ = XCB_CURRENT_TIME;
  std::string held_;  // Windows-1252, as the script gave it
  std::shared_ptr<const std::string> utf8_;
  std::shared_ptr<const std::string> latin1_;
  std::vector<IncrSend> incrs_;
};

}  // namespace

std::unique_ptr<X11Desktop> X11Desktop::Connect(const std::string& display) {
  if (display.empty()) return nullptr;
  // A connection opened just as another client of the server closes can be
  // refused after a good handshake (seen with Xvfb); a short pause and a
  // second try get through.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(conn)) {
      xcb_disconnect(conn);
      continue;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
      xcb_disconnect(conn);
      return nullptr;
    }
    return std::make_unique<XcbDesktop>(conn, *it.data);
  }
  return nullptr;
}

X11Desktop* SessionDesktop() {
  static std::unique_ptr<X11Desktop> desktop;
  static Clock::time_point nextTry{};
  if (desktop && desktop->Alive()) return desktop.get();
  // First use, or the connection was lost: connect again, but not more than
  // once in a while when the display stays away.
  const auto now = Clock::now();
  if (now < nextTry) return nullptr;
  const char* display = std::getenv("DISPLAY");
  desktop = X11Desktop::Connect(display ? display : "");
  if (!desktop) nextTry = now + std::chrono::seconds(5);
  return desktop.get();
}

}  // namespace zentril
