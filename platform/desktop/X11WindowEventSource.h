#pragma once
#include <memory>
#include <string>

#include "Desktop.h"

namespace lmr::platform {

// IWindowEventSource on an X11 display with an EWMH window manager:
//   SystemForeground        _NET_ACTIVE_WINDOW changes on the root window
//   ObjectNameChange        _NET_WM_NAME / WM_NAME changes on a managed or active window;
//                           XFixes cursor notifications (ObjIdCursor)
//   ObjectCreate/Destroy    windows added to or removed from _NET_CLIENT_LIST
//   SystemMinimizeStart/End _NET_WM_STATE_HIDDEN set or cleared
// It owns its own display connection, so it can live beside a TX11Desktop.
class TX11WindowEventSource final : public IWindowEventSource {
public:
  static std::unique_ptr<TX11WindowEventSource> Open(const char* displayName, std::string& error);
  ~TX11WindowEventSource() override;

  int WaitFd() const override;
  std::vector<TWinEventRecord> ReadPending() override;
  std::vector<TWinEventRecord> Wait(int timeoutMs) override;

private:
  struct TImpl;
  explicit TX11WindowEventSource(std::unique_ptr<TImpl> impl);
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace lmr::platform
