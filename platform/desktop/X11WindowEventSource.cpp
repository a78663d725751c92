#include "X11WindowEventSource.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <set>

#include "X11Util.h"

namespace lmr::platform {

using namespace x11;

struct TX11WindowEventSource::TImpl {
  Display* Dpy = nullptr;
  Window Root = 0;
  int XFixesEventBase = -1;
  Atom NetActiveWindow = 0, NetClientList = 0, NetWmName = 0, NetWmState = 0,
       NetWmStateHidden = 0;
  Window Active = 0;
  std::set<Window> Clients;  // _NET_CLIENT_LIST as last seen
  std::set<Window> Watched;  // windows with our property mask
  std::set<Window> Hidden;

  void Watch(Window w) {
    if (w == 0 || Watched.count(w)) return;
    TErrorTrap trap(Dpy);
    XSelectInput(Dpy, w, PropertyChangeMask);
    if (!trap.Failed()) {
      Watched.insert(w);
      if (IsHidden(w)) Hidden.insert(w);
    }
  }
  bool IsHidden(Window w) {
    auto states = GetLongProperty(Dpy, w, NetWmState, XA_ATOM);
    return std::find(states.begin(), states.end(), NetWmStateHidden) != states.end();
  }
  Window ReadActive() {
    auto v = GetLongProperty(Dpy, Root, NetActiveWindow, XA_WINDOW);
    return v.empty() ? 0 : static_cast<Window>(v[0]);
  }
  std::set<Window> ReadClients() {
    auto v = GetLongProperty(Dpy, Root, NetClientList, XA_WINDOW);
    return std::set<Window>(v.begin(), v.end());
  }

  void OnRootProperty(const XPropertyEvent& e, std::vector<TWinEventRecord>& out) {
    auto time = static_cast<uint32_t>(e.time);
    if (e.atom == NetActiveWindow) {
      Window now = ReadActive();
      if (now != Active) {
        Active = now;
        Watch(now);
        out.push_back({winevent::SystemForeground, now, winevent::ObjIdWindow, 0, 0, time});
      }
    } else if (e.atom == NetClientList) {
      std::set<Window> now = ReadClients();
      for (Window w : now) {
        if (!Clients.count(w)) {
          Watch(w);
          out.push_back({winevent::ObjectCreate, w, winevent::ObjIdWindow, 0, 0, time});
        }
      }
      for (Window w : Clients) {
        if (!now.count(w)) {
          if (w != Active) Watched.erase(w);
          Hidden.erase(w);
          out.push_back({winevent::ObjectDestroy, w, winevent::ObjIdWindow, 0, 0, time});
        }
      }
      Clients = std::move(now);
    }
  }

  void OnWindowProperty(const XPropertyEvent& e, std::vector<TWinEventRecord>& out) {
    auto time = static_cast<uint32_t>(e.time);
    if (e.atom == NetWmName || e.atom == XA_WM_NAME) {
      out.push_back({winevent::ObjectNameChange, e.window, winevent::ObjIdWindow, 0, 0, time});
    } else if (e.atom == NetWmState) {
      bool hidden = e.state == PropertyNewValue && IsHidden(e.window);
      bool was = Hidden.count(e.window) > 0;
      if (hidden && !was) {
        Hidden.insert(e.window);
        out.push_back({winevent::SystemMinimizeStart, e.window, winevent::ObjIdWindow, 0, 0, time});
      } else if (!hidden && was) {
        Hidden.erase(e.window);
        out.push_back({winevent::SystemMinimizeEnd, e.window, winevent::ObjIdWindow, 0, 0, time});
      }
    }
  }
};

std::unique_ptr<TX11WindowEventSource> TX11WindowEventSource::Open(const char* displayName,
                                                                   std::string& error) {
  Display* dpy = OpenDisplay(displayName);
  if (!dpy) {
    const char* env = displayName ? displayName : getenv("DISPLAY");
    error = std::string("cannot open X display \"") + (env ? env : "") + "\"";
    return nullptr;
  }
  auto impl = std::make_unique<TImpl>();
  impl->Dpy = dpy;
  impl->Root = DefaultRootWindow(dpy);
  impl->NetActiveWindow = GetAtom(dpy, "_NET_ACTIVE_WINDOW");
  impl->NetClientList = GetAtom(dpy, "_NET_CLIENT_LIST");
  impl->NetWmName = GetAtom(dpy, "_NET_WM_NAME");
  impl->NetWmState = GetAtom(dpy, "_NET_WM_STATE");
  impl->NetWmStateHidden = GetAtom(dpy, "_NET_WM_STATE_HIDDEN");
  XSelectInput(dpy, impl->Root, PropertyChangeMask);
  int errorBase = 0;
  if (XFixesQueryExtension(dpy, &impl->XFixesEventBase, &errorBase)) {
    XFixesSelectCursorInput(dpy, impl->Root, XFixesDisplayCursorNotifyMask);
  } else {
    impl->XFixesEventBase = -1;
  }
  impl->Clients = impl->ReadClients();
  for (Window w : impl->Clients) impl->Watch(w);
  impl->Active = impl->ReadActive();
  impl->Watch(impl->Active);
  XFlush(dpy);
  return std::unique_ptr<TX11WindowEventSource>(new TX11WindowEventSource(std::move(impl)));
}

TX11WindowEventSource::TX11WindowEventSource(std::unique_ptr<TImpl> impl) : FImpl(std::move(impl)) {}

TX11WindowEventSource::~TX11WindowEventSource() {
  if (FImpl && FImpl->Dpy) XCloseDisplay(FImpl->Dpy);
}

int TX11WindowEventSource::WaitFd() const { return ConnectionNumber(FImpl->Dpy); }

std::vector<TWinEventRecord> TX11WindowEventSource::ReadPending() {
  std::vector<TWinEventRecord> out;
  TImpl& m = *FImpl;
  while (XPending(m.Dpy)) {
    XEvent e;
    XNextEvent(m.Dpy, &e);
    if (e.type == PropertyNotify) {
      if (e.xproperty.window == m.Root)
        m.OnRootProperty(e.xproperty, out);
      else
        m.OnWindowProperty(e.xproperty, out);
    } else if (m.XFixesEventBase >= 0 && e.type == m.XFixesEventBase + XFixesCursorNotify) {
      auto& c = reinterpret_cast<XFixesCursorNotifyEvent&>(e);
      out.push_back({winevent::ObjectNameChange, 0, winevent::ObjIdCursor, 0, 0,
                     static_cast<uint32_t>(c.timestamp)});
    }
  }
  return out;
}

std::vector<TWinEventRecord> TX11WindowEventSource::Wait(int timeoutMs) {
  auto out = ReadPending();
  if (!out.empty()) return out;
  pollfd pfd{WaitFd(), POLLIN, 0};
  if (poll(&pfd, 1, timeoutMs) > 0) out = ReadPending();
  return out;
}

}  // namespace lmr::platform
