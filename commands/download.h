// BAIXA: downloads a document over HTTP or HTTPS into a file (the
// transfer itself lives in services/download).
#pragma once

#include <string>
#include <string_view>

namespace zentril {

// A script's URL as BAIXA reads it: "scheme://" optional (HTTP when
// missing; anything but HTTPS is fetched over plain HTTP), the host, an
// optional ":port" (80, or 443 for HTTPS), and the path from the first "/"
// (or "?"). A host in brackets is an IPv6 address. The path is escaped as
// CONVERTE escapes URLs, except that "%" and two hex digits already in it
// stay as written: URLs copied from elsewhere come escaped, and escaping
// them again would ask for another document. Characters above 127 are
// sent as UTF-8, as the web expects.
struct DownloadUrl {
  bool parsed = false;  // false: the port is not a whole number up to 65535
  std::string url;      // empty when the host cannot be reached (empty, or characters no host has)
};
DownloadUrl ParseDownloadUrl(std::string_view scriptUrl);

namespace cmd {
bool baixa();
}  // namespace cmd

}  // namespace zentril
