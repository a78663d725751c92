#include "X11BusyCursor.h"

#include <X11/Xcursor/Xcursor.h>

#include <algorithm>
#include <strings.h>

namespace lmr::platform::x11 {

const std::vector<std::string>& TBusyCursorMatcher::BusyCursorNames() {
  static const std::vector<std::string> names = {
      "watch", "wait", "left_ptr_watch", "progress", "half-busy",
      // hashed names some themes and toolkits use for the same images
      "08e8e1c95fe2fc01f976f1e063a24ccd", "3ecb610c1bf2410f44200f48c40d3599",
      "00000000000000020006000e7e9ffc3f"};
  return names;
}

bool TBusyCursorMatcher::IsBusyName(const std::string& name) {
  const auto& names = BusyCursorNames();
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return strcasecmp(n.c_str(), name.c_str()) == 0; });
}

void TBusyCursorMatcher::Load() {
  FLoaded = true;
  const char* theme = XcursorGetTheme(FDpy);  // nullptr: the "default" theme
  int size = XcursorGetDefaultSize(FDpy);
  for (const auto& name : BusyCursorNames()) {
    XcursorImages* images = XcursorLibraryLoadImages(name.c_str(), theme, size);
    if (!images) continue;
    for (int i = 0; i < images->nimage; ++i) {
      const XcursorImage* img = images->images[i];
      TImage copy{static_cast<int>(img->width), static_cast<int>(img->height),
                  static_cast<int>(img->xhot), static_cast<int>(img->yhot), {}};
      copy.Pixels.assign(img->pixels, img->pixels + static_cast<size_t>(img->width) * img->height);
      bool known = std::any_of(FImages.begin(), FImages.end(), [&](const TImage& t) {
        return t.Width == copy.Width && t.Height == copy.Height && t.Pixels == copy.Pixels;
      });
      if (!known) FImages.push_back(std::move(copy));
    }
    XcursorImagesDestroy(images);
  }
}

size_t TBusyCursorMatcher::LoadedImageCount() {
  if (!FLoaded) Load();
  return FImages.size();
}

bool TBusyCursorMatcher::IsBusyImage(uint64_t serial, int width, int height, int xhot, int yhot,
                                     const std::vector<uint32_t>& pixels) {
  if (auto it = FBySerial.find(serial); it != FBySerial.end()) return it->second;
  if (!FLoaded) Load();
  bool busy = std::any_of(FImages.begin(), FImages.end(), [&](const TImage& t) {
    return t.Width == width && t.Height == height && t.XHot == xhot && t.YHot == yhot &&
           t.Pixels == pixels;
  });
  if (FBySerial.size() > 512) FBySerial.clear();
  FBySerial[serial] = busy;
  return busy;
}

}  // namespace lmr::platform::x11
