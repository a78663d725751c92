#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lmr::platform {

// A top-level window of the desktop (an X11 window id on Linux). 0 = none.
using TWindowHandle = uint64_t;

// Screen rectangle in pixels; right and bottom are exclusive.
struct TWindowRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TWindowRect&) const = default;
};

// The pointer's current cursor. Handle identifies one cursor image (equal handles,
// equal cursor); Busy is true for the theme's busy cursors (watch, progress and aliases).
struct TCursorInfo {
  uint64_t Handle = 0;
  bool Showing = false;
  bool Busy = false;
  std::string Name;  // the cursor's name when the display server reports one
};

// What the per-user agent asks of the desktop: the foreground window, facts about a window,
// the cursor, the user's idle time, the screen saver and whether a window still responds.
// Every call answers from the live desktop; failures give the empty value (0, "", false).
class IDesktop {
public:
  virtual ~IDesktop() = default;
  // Short description of the backend for start-up traces, e.g. "X11 :0 (EWMH)".
  virtual std::string BackendName() const = 0;

  virtual TWindowHandle GetForegroundWindow() = 0;
  virtual bool IsWindow(TWindowHandle window) = 0;
  virtual int64_t GetWindowProcessId(TWindowHandle window) = 0;  // 0 when unknown
  virtual std::string GetWindowTitle(TWindowHandle window) = 0;  // UTF-8
  virtual std::string GetWindowClass(TWindowHandle window) = 0;  // class part of WM_CLASS
  virtual bool GetWindowRect(TWindowHandle window, TWindowRect& rect) = 0;
  virtual TWindowRect GetDesktopRect() = 0;

  virtual TCursorInfo GetCursor() = 0;
  // Milliseconds since the last keyboard or mouse input of the session.
  virtual int64_t GetIdleTimeMs() = 0;
  virtual bool IsScreenSaverRunning() = 0;
  // True when the window answers a ping within timeoutMs, or cannot be asked (no window,
  // or a window that does not support the ping protocol). False only for a missed answer.
  virtual bool IsWindowResponding(TWindowHandle window, int timeoutMs) = 0;
};

// Window event numbers: the classic hook numbering the agent's event component decodes.
namespace winevent {
constexpr uint32_t SystemForeground = 0x0003;
constexpr uint32_t SystemMinimizeStart = 0x0016;
constexpr uint32_t SystemMinimizeEnd = 0x0017;
constexpr uint32_t ObjectCreate = 0x8000;
constexpr uint32_t ObjectDestroy = 0x8001;
constexpr uint32_t ObjectNameChange = 0x800C;
constexpr uint32_t ObjectValueChange = 0x800E;
// Object ids
constexpr int32_t ObjIdWindow = 0;
constexpr int32_t ObjIdCursor = -9;
}  // namespace winevent

// One desktop event as a hook reports it.
struct TWinEventRecord {
  uint32_t Event = 0;
  TWindowHandle Window = 0;
  int32_t ObjectID = winevent::ObjIdWindow;
  int32_t ChildID = 0;
  uint32_t ThreadID = 0;
  uint32_t EventTime = 0;  // milliseconds, the display server's clock
  bool operator==(const TWinEventRecord&) const = default;
};

// Source of desktop events for one thread's loop:
//   SystemForeground        the active window changed (Window = the new one, 0 = none)
//   ObjectNameChange        a window's title changed (ObjectID ObjIdWindow), or the cursor
//                           changed (ObjectID ObjIdCursor, Window 0)
//   ObjectCreate/Destroy    a top-level window appeared or went away
//   SystemMinimizeStart/End a window was iconified or restored
// The loop waits on WaitFd() (readable = events may be pending) or calls Wait(), then calls
// ReadPending(), which never blocks and drains everything queued. Call ReadPending() until
// it returns nothing before waiting again.
class IWindowEventSource {
public:
  virtual ~IWindowEventSource() = default;
  virtual int WaitFd() const = 0;
  virtual std::vector<TWinEventRecord> ReadPending() = 0;
  // Blocks up to timeoutMs for events; returns what arrived (empty after the time-out).
  virtual std::vector<TWinEventRecord> Wait(int timeoutMs) = 0;
};

}  // namespace lmr::platform
