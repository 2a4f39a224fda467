// The clipboard private to the process, used while there is no display;
// the X11 CLIPBOARD selection takes its place where one is.
#include "console/crt.h"

namespace zentril {
namespace {

std::string& Store() {
  static std::string text;
  return text;
}

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

void CopyToClipboard(std::string_view text) { Store() = std::string(UpToZero(text)); }

bool CopyBytesToClipboard(std::string_view bytes) {
  CopyToClipboard(bytes);
  return true;
}

std::string PasteFromClipboard() { return Store(); }

}  // namespace zentril
