// A rectangle of the screen kept aside (characters and attributes) and put
// back exactly, for a dialog that draws over what was there.
#pragma once

#include <cstdint>
#include <vector>

namespace zentril {

class ScreenRegion {
 public:
  // Screen coordinates, 1-based; the rectangle is clipped to the screen.
  ScreenRegion(int left, int top, int width, int height);
  // Writes the kept cells back; the text window becomes the whole screen
  // and the text attribute and cursor are left as they were before.
  void Restore() const;

 private:
  int x1_, y1_, x2_, y2_;
  std::vector<uint8_t> chars_;
  std::vector<uint8_t> attrs_;
};

}  // namespace zentril
