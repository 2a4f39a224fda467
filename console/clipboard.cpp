// The clipboard: the desktop's CLIPBOARD selection where there is a
// display, so that text moves between zentril and every other program;
// otherwise one private to the process, so that copy and paste inside
// zentril still work on a bare console.
#include "console/crt.h"
#include "platform/x11.h"

namespace zentril {
namespace {

std::string& PrivateStore() {
  static std::string text;
  return text;
}

std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

void CopyToClipboard(std::string_view text) { CopyBytesToClipboard(text); }

bool CopyBytesToClipboard(std::string_view bytes) {
  const std::string_view text = UpToZero(bytes);
  if (X11Desktop* desktop = SessionDesktop()) return desktop->SetClipboardText(text) == ClipboardResult::Done;
  PrivateStore() = std::string(text);
  return true;
}

std::string PasteFromClipboard() {
  if (X11Desktop* desktop = SessionDesktop()) {
    std::string text = desktop->ClipboardText();
    return std::string(UpToZero(text));
  }
  return PrivateStore();
}

}  // namespace zentril
