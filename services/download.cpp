/*
 * Fetches one URL through libcurl's multi interface, driven by a loop that waits on the sockets in
 * 50 ms slices so that a stall timer and the keepGoing hook can end it between waits. libcurl's
 * header and body callbacks feed one Transfer: each status line resets the per-answer fields, a
 * blank line closes an answer, and only the final non-redirect answer publishes its headers, fires
 * the headers hook and makes the temporary file. Body bytes go to that file. When the loop ends,
 * Classify merges the callback failure, cancellation, stall, curl code and byte counts into one
 * error, and only an error-free transfer commits the file over the target.
 */
#include "services/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

namespace zentril {

namespace {

// Longer header lines are refused: no server of documents needs them, and
// a peer must not make us hold its garbage.
constexpr size_t kMaxHeaderLine = 8192;
// Printable cuts a header's text to this many bytes.
constexpr size_t kMaxHeaderText = 999;
// Serves both as the longest poll wait and as the least spacing between keepGoing calls, which
// gives the "about 20 times a second" of the hooks.
constexpr int kHookIntervalMs = 50;

using Clock = std::chrono::steady_clock;

// steady_clock is monotonic, so a change of the wall clock neither fakes nor hides a stall.
int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// CR and LF are stripped at the back only, since each header line libcurl hands over ends with its
// line break.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// A header's text as the console may show and speak it: control
// characters (an escape sequence among them) become "?".
std::string Printable(std::string_view s) {
  std::string out(s.substr(0, kMaxHeaderText));
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = '?';
  }
  return out;
}

// A whole number of at most 18 digits (no sign, no blanks inside).
bool ParseLength(std::string_view s, int64_t& out) {
  // The 18-digit cap keeps v * 10 + digit below INT64_MAX, since 999999999999999999 still fits.
  // Empty text, a sign or an inner blank fails.
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// The statuses libcurl follows when the answer has a Location.
bool Followed(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void GlobalInit() {
  // call_once runs curl_global_init once per process, even when downloads start from several
  // threads.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// The temporary file beside the target; removed unless it took the
// target's place.
class TempFile {
 public:
  // After a successful Commit, path_ is empty, so the renamed file stays; after any other end,
  // including a Commit that failed after closing, the temporary file is unlinked.
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  bool Create(const std::string& target) {
    struct stat st {};
    mode_t mode = 0;
    // An existing target keeps its permission bits. A new file gets 0666 minus the umask, which
    // has to be read by setting it and putting it back.
    if (::stat(target.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) return false;  // a folder or a device is not replaced
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    // The temporary name sits in the target's own folder (the current one when there is no slash),
    // so the rename stays on one file system. mkostemp makes the file exclusively, and fchmod then
    // applies the chosen mode.
    const size_t slash = target.find_last_of('/');
    std::string name = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                       ".zentril-baixa-XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    path_ = std::move(name);
    ::fchmod(fd_, mode);
    return true;
  }

  // Loops over short writes and retries on EINTR; a zero or failed write returns false.
  bool Write(const char* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // Flushes, closes and renames over the target.
  bool Commit(const std::string& target) {
    // fsync comes before the rename so the target name never points at data still unwritten. fd_
    // is cleared before close so the destructor never closes it twice.
    if (::fsync(fd_) != 0) return false;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return false;
    if (::rename(path_.c_str(), target.c_str()) != 0) return false;
    path_.clear();
    return true;
  }

  bool Open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string path_;
};

// One transfer's state, shared with libcurl's callbacks.
struct Transfer {
  const DownloadRequest& request;
  const DownloadHooks& hooks;
  DownloadResult result;
  TempFile file;
  // Refreshed by every header and body callback; the loop measures stalls from it.
  Clock::time_point lastByte = Clock::now();
  // What one answer's headers said so far (a redirect has its own).
  int status = 0;
  std::string contentType = "???";
  int64_t contentLength = -1;
  bool hasLocation = false;
  DownloadError failure = DownloadError::None;  // set by a callback that stopped the transfer

  // Runs at the blank line that ends one answer's headers. Interim 1xx answers and redirects with
  // a Location return early, so result ends up holding only the final answer. Example: 301 with
  // Location, then 200, publishes only the 200. A redirect without Location counts as final. A
  // false return stops the transfer.
  bool HeadersDone() {
    if (status >= 100 && status < 200) return true;  // an interim answer; the real one follows
    if (Followed(status) && hasLocation) return true;  // libcurl follows it
    result.status = status;
    result.contentType = contentType;
    result.contentLength = contentLength;
    result.bodyStarted = true;
    if (hooks.headers) hooks.headers(result);
    if (!file.Create(request.target)) {
      failure = DownloadError::Create;
      return false;
    }
    return true;
  }

  bool Header(std::string_view line) {
    lastByte = Clock::now();
    if (line.size() > kMaxHeaderLine) {
      failure = DownloadError::BadReply;
      return false;
    }
    // Example: "HTTP/1.1 404 Not Found" puts the space at index 8 and parses "404". The size check
    // makes sure three characters follow the space, and any non-digit leaves the status at 0.
    if (StartsWithNoCase(line, "HTTP/")) {
      // A new answer (the first, or one after a redirect).
      const size_t blank = line.find(' ');
      status = 0;
      if (blank != std::string_view::npos && blank + 4 <= line.size()) {
        for (char c : line.substr(blank + 1, 3)) {
          if (c < '0' || c > '9') {
            status = 0;
            break;
          }
          status = status * 10 + (c - '0');
        }
      }
      contentType = "???";
      contentLength = -1;
      hasLocation = false;
      return true;
    }
    const std::string_view text = Trim(line);
    if (text.empty()) return HeadersDone();
    if (StartsWithNoCase(text, "Content-Type:")) {
      // 13, 15 and 9 are the lengths of the header names matched. When a header repeats, the last
      // one wins.
      contentType = Printable(Trim(text.substr(13)));
    } else if (StartsWithNoCase(text, "Content-Length:")) {
      if (!ParseLength(Trim(text.substr(15)), contentLength)) {
        failure = DownloadError::BadReply;
        return false;
      }
    } else if (StartsWithNoCase(text, "Location:")) {
      hasLocation = !Trim(text.substr(9)).empty();
    }
    return true;
  }

  bool Body(const char* data, size_t size) {
    lastByte = Clock::now();
    // A body is expected only after HeadersDone has created the file.
    if (!file.Open()) {  // a body without the headers' end: never from libcurl
      failure = DownloadError::BadReply;
      return false;
    }
    if (!file.Write(data, size)) {
      failure = DownloadError::Write;
      return false;
    }
    // Counts only bytes written to disk; Classify compares this with contentLength.
    result.saved += static_cast<int64_t>(size);
    return true;
  }
};

// Returning 0 instead of n makes libcurl abort the transfer; Transfer.failure keeps the reason.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  const size_t n = size * count;
  return static_cast<Transfer*>(user)->Header(std::string_view(data, n)) ? n : 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  const size_t n = size * count;
  return static_cast<Transfer*>(user)->Body(data, n) ? n : 0;
}

// Adds the settings' CA file to the roots libcurl has loaded already.
CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
  const auto* path = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  return X509_STORE_load_file(store, path->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// What went wrong, once the transfer has ended with `code`.
DownloadError Classify(const Transfer& t, CURLcode code, bool stalled, bool cancelled) {
  if (t.failure != DownloadError::None) return t.failure;
  if (cancelled) return DownloadError::Cancelled;
  const bool failed = stalled || code != CURLE_OK;
  if (!t.result.bodyStarted) return failed ? DownloadError::Connect : DownloadError::None;
  const int64_t expected = t.result.contentLength;
  if (expected >= 0 && t.result.saved != expected) return DownloadError::Length;
  return failed ? DownloadError::Cut : DownloadError::None;
}

}  // namespace

DownloadResult DownloadToFile(const DownloadRequest& request, const DownloadHooks& hooks) {
  GlobalInit();
  // lastByte starts now, so the stall timer also covers connecting.
  Transfer t{request, hooks, {}, {}, Clock::now()};
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) {
    t.result.error = DownloadError::Connect;
    return t.result;
  }
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.extraCaFile.empty()) {
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &request.extraCaFile);
  }
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "zentril");
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 256L * 1024L);
  // The multi interface lets the loop below check the stall timer and keepGoing between socket
  // waits.
  curl_multi_add_handle(multi.get(), e);

  bool stalled = false, cancelled = false;
  auto lastHook = Clock::now();
  int running = 1;
  while (running) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    // Leaves at once when a callback has stopped the transfer, without waiting for libcurl to
    // report it.
    if (!running || t.failure != DownloadError::None) break;
    if (MsSince(t.lastByte) >= request.stallTimeoutMs) {
      stalled = true;
      break;
    }
    if (hooks.keepGoing && MsSince(lastHook) >= kHookIntervalMs) {
      lastHook = Clock::now();
      if (!hooks.keepGoing()) {
        cancelled = true;
        break;
      }
    }
    curl_multi_poll(multi.get(), nullptr, 0, kHookIntervalMs, nullptr);
  }
  CURLcode code = CURLE_OK;
  // A transfer left while still running (stall, cancel, failure or a multi error) counts as
  // aborted; otherwise the DONE message carries libcurl's result.
  if (running) {
    code = CURLE_ABORTED_BY_CALLBACK;
  } else {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi.get(), &left))
      if (m->msg == CURLMSG_DONE) code = m->data.result;
  }
  curl_multi_remove_handle(multi.get(), e);

  // Only an error-free transfer is committed; on any error, the TempFile destructor removes the
  // temporary file when t goes out of scope.
  t.result.error = Classify(t, code, stalled, cancelled);
  if (t.result.error == DownloadError::None && !t.file.Commit(request.target))
    t.result.error = DownloadError::Write;
  return t.result;
}

}  // namespace zentril
