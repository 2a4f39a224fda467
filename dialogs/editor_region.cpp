#include "dialogs/editor_region.h"

#include <algorithm>
#include <string>

#include "console/crt.h"

namespace zentril {

ScreenRegion::ScreenRegion(int left, int top, int width, int height)
    : x1_(std::clamp(left, 1, ScreenCols)),
      y1_(std::clamp(top, 1, ScreenRows)),
      x2_(std::clamp(left + width - 1, x1_ - 1, ScreenCols)),
      y2_(std::clamp(top + height - 1, y1_ - 1, ScreenRows)) {
  Window(1, 1, ScreenCols, ScreenRows);
  for (int y = y1_; y <= y2_; ++y)
    for (int x = x1_; x <= x2_; ++x) {
      chars_.push_back(ScreenChar(x, y));
      attrs_.push_back(ScreenAttr(x, y));
    }
}

void ScreenRegion::Restore() const {
  const uint8_t attr = TextAttr;
  Window(1, 1, ScreenCols, ScreenRows);
  const int x = WhereX();
  const int y = WhereY();
  const int width = x2_ - x1_ + 1;
  TranscriptPause pause;
  size_t i = 0;
  for (int row = y1_; row <= y2_; ++row) {
    // One write per run of one attribute. Writing up to the last column
    // never scrolls: the wrap waits for the next character.
    int col = 0;
    while (col < width) {
      const uint8_t a = attrs_[i + static_cast<size_t>(col)];
      int end = col;
      std::string run;
      while (end < width && attrs_[i + static_cast<size_t>(end)] == a)
        run += static_cast<char>(chars_[i + static_cast<size_t>(end++)]);
      // Control bytes cannot be on the screen, but a blank stands in for
      // anything WriteBuf would act on.
      for (char& c : run)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
      GotoXY(x1_ + col, row);
      TextAttr = a;
      WriteBuf(run);
      col = end;
    }
    i += static_cast<size_t>(width);
  }
  TextAttr = attr;
  GotoXY(x, y);
}

}  // namespace zentril
