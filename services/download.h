// Fetching one document over HTTP or HTTPS into a file, through libcurl:
// HTTP/1.1 (chunked bodies too), proxies from the usual environment
// variables, IPv4 and IPv6, TLS 1.2 at least with the certificate chain
// checked against the system's roots (plus an optional CA file) and the
// host name checked. Only http and https are spoken, also after a
// redirect, so a server cannot point the download at a local file.
//
// The body goes to a temporary file beside the target, which takes the
// target's place only once the whole body is on disk: whatever fails, the
// file that was there before stays as it was and nothing is left behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zentril {

struct DownloadRequest {
  std::string url;          // absolute http:// or https:// URL, escaped
  std::string target;       // the Linux path of the file to write
  std::string extraCaFile;  // a PEM file trusted beside the system's roots; empty: none
  int connectTimeoutMs = 30000;
  int stallTimeoutMs = 30000;  // no byte for this long ends the transfer
  int maxRedirects = 10;
};

enum class DownloadError {
  None,
  Connect,    // no answer: name, connection, TLS, time-out, too many redirects
  BadReply,   // a Content-Length that is no whole number, a header line too long
  Create,     // the temporary file could not be made beside the target
  Write,      // writing, flushing or renaming it failed
  Length,     // the body's length differs from Content-Length
  Cut,        // the body ended early, without a Content-Length to tell
  Cancelled,  // keepGoing said so
};

struct DownloadResult {
  DownloadError error = DownloadError::None;
  int status = 0;                    // of the final answer
  std::string contentType = "???";   // control characters shown as "?"
  int64_t contentLength = -1;        // -1: not given
  int64_t saved = 0;                 // body bytes received
  bool bodyStarted = false;          // the final answer's headers came
};

struct DownloadHooks {
  // The final answer's headers came (not those of a redirect), before
  // its body and before the file is made.
  std::function<void(const DownloadResult&)> headers;
  // Asked about 20 times a second while the transfer waits or runs; false
  // cancels it.
  std::function<bool()> keepGoing;
};

DownloadResult DownloadToFile(const DownloadRequest& request, const DownloadHooks& hooks = {});

}  // namespace zentril
