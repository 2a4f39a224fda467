// How BAIXA reads a script's URL: defaults, ports, IPv6 hosts, hosts that
// cannot be reached, and the escaping of the path.
#include <gtest/gtest.h>

#include <string>

#include "commands/download.h"

namespace zentril {
namespace {

TEST(DownloadUrlTest, ReadsScriptUrls) {
  struct Case {
    std::string in;
    bool parsed;
    std::string url;  // empty: the host cannot be reached
  };
  const Case cases[] = {
      {"exemplo.com", true, "http://exemplo.com:80/"},
      {"HTTPS://Exemplo.com", true, "https://Exemplo.com:443/"},
      {"https://h:8443?q=1", true, "https://h:8443/?q=1"},
      {"ftp://h/x", true, "http://h:80/x"},  // any other scheme is plain HTTP
      {"h:8080/a", true, "http://h:8080/a"},
      {"[::1]:8080/x", true, "http://[::1]:8080/x"},
      {"https://[::1]/x", true, "https://[::1]:443/x"},
      {"h:80x/y", false, ""},
      {"h:70000", false, ""},
      {"h:/y", false, ""},
      {"[::1]x/y", false, ""},
      {"http://u@evil/x", true, ""},  // no user part sneaks in
      {"http:///x", true, ""},
      {"h/a b", true, "http://h:80/a%20b"},
      // Escapes already there stay; a lone "%" is escaped.
      {"h/a%20b%zz%4", true, "http://h:80/a%20b%25zz%254"},
      {"h/a\r\nHost: x", true, "http://h:80/a%0D%0AHost:%20x"},
      {"h/\xE7", true, "http://h:80/%C3%A7"},  // Windows-1252 text goes out as UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const DownloadUrl u = ParseDownloadUrl(c.in);
    EXPECT_EQ(u.parsed, c.parsed);
    if (c.parsed) {
      EXPECT_EQ(u.url, c.url);
    }
  }
}

}  // namespace
}  // namespace zentril
