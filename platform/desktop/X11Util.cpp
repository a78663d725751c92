#include "X11Util.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <atomic>
#include <mutex>

namespace lmr::platform::x11 {

namespace {
// Serial of the last failed request per connection would need a table; the serial of the
// last error is enough because traps compare it with the serial at their start.
std::atomic<unsigned long> gLastErrorSerial{0};
std::atomic<Display*> gLastErrorDisplay{nullptr};

int RecordError(Display* dpy, XErrorEvent* e) {
  gLastErrorDisplay = dpy;
  gLastErrorSerial = e->serial;
  return 0;
}
}  // namespace

Display* OpenDisplay(const char* name) {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(RecordError);
  });
  return XOpenDisplay(name);
}

TErrorTrap::TErrorTrap(Display* dpy) : FDpy(dpy), FStart(NextRequest(dpy)) {}

bool TErrorTrap::Failed() {
  XSync(FDpy, False);
  return gLastErrorDisplay.load() == FDpy && gLastErrorSerial.load() >= FStart;
}

Atom GetAtom(Display* dpy, const char* name) { return XInternAtom(dpy, name, False); }

std::vector<unsigned long> GetLongProperty(Display* dpy, Window w, Atom property, Atom type) {
  std::vector<unsigned long> result;
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  TErrorTrap trap(dpy);
  int rc = XGetWindowProperty(dpy, w, property, 0, 4096, False, type, &actualType, &format, &count,
                              &after, &data);
  if (rc == Success && data && format == 32 && actualType == type) {
    auto* items = reinterpret_cast<unsigned long*>(data);  // Xlib hands 32-bit items as longs
    result.assign(items, items + count);
  }
  if (data) XFree(data);
  if (trap.Failed()) result.clear();
  return result;
}

bool GetByteProperty(Display* dpy, Window w, Atom property, Atom type, std::string& out) {
  out.clear();
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  TErrorTrap trap(dpy);
  int rc = XGetWindowProperty(dpy, w, property, 0, 65536, False, type, &actualType, &format, &count,
                              &after, &data);
  bool ok = rc == Success && data && format == 8 && actualType != None;
  if (ok) out.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  if (trap.Failed()) ok = false;
  return ok;
}

std::string GetWindowTitle(Display* dpy, Window w) {
  std::string title;
  if (GetByteProperty(dpy, w, GetAtom(dpy, "_NET_WM_NAME"), GetAtom(dpy, "UTF8_STRING"), title))
    return title;
  TErrorTrap trap(dpy);
  XTextProperty prop{};
  if (XGetWMName(dpy, w, &prop) && prop.value) {
    char** list = nullptr;
    int n = 0;
    if (Xutf8TextPropertyToTextList(dpy, &prop, &list, &n) >= Success && list) {
      if (n > 0 && list[0]) title = list[0];
      XFreeStringList(list);
    } else if (prop.encoding == XA_STRING) {
      // Latin-1 to UTF-8.
      for (unsigned long i = 0; i < prop.nitems; ++i) {
        unsigned char c = prop.value[i];
        if (c < 0x80) {
          title += static_cast<char>(c);
        } else {
          title += static_cast<char>(0xC0 | (c >> 6));
          title += static_cast<char>(0x80 | (c & 0x3F));
        }
      }
    }
    XFree(prop.value);
  }
  if (trap.Failed()) title.clear();
  return title;
}

}  // namespace lmr::platform::x11
