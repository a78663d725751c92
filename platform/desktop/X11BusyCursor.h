#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace lmr::platform::x11 {

// Tells whether a cursor image is one of the cursor theme's busy cursors. The theme's busy
// images are loaded once through libXcursor, at the size in use on the display; results are
// remembered per cursor serial.
class TBusyCursorMatcher {
public:
  // The names the themes give their busy cursors, aliases included.
  static const std::vector<std::string>& BusyCursorNames();
  static bool IsBusyName(const std::string& name);

  explicit TBusyCursorMatcher(Display* dpy) : FDpy(dpy) {}
  // pixels: ARGB, width*height items.
  bool IsBusyImage(uint64_t serial, int width, int height, int xhot, int yhot,
                   const std::vector<uint32_t>& pixels);
  size_t LoadedImageCount();

private:
  struct TImage {
    int Width, Height, XHot, YHot;
    std::vector<uint32_t> Pixels;
  };
  void Load();
  Display* FDpy;
  bool FLoaded = false;
  std::vector<TImage> FImages;
  std::unordered_map<uint64_t, bool> FBySerial;
};

}  // namespace lmr::platform::x11
