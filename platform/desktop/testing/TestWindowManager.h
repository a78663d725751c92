#pragma once
// Test helpers for the agent on a virtual X display: a process held before exec, and the
// window manager part the test plays (client windows with EWMH facts, focus, titles, cursors).
// X11 after gtest: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace lmr::testing {

// A process held before exec until Release() so the hub can learn its pid first.
class TGatedProcess {
public:
  TGatedProcess() = default;
  TGatedProcess(const TGatedProcess&) = delete;
  TGatedProcess& operator=(const TGatedProcess&) = delete;
  ~TGatedProcess() { Stop(SIGKILL); }
  pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) return -1;
    FPid = fork();
    if (FPid == 0) {
      char go = 0;
      if (read(gate[0], &go, 1) != 1) _exit(126);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
      }
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(gate[0]);
    FGate = gate[1];
    return FPid;
  }
  void Release() {
    char go = 1;
    if (FGate >= 0 && write(FGate, &go, 1) != 1) ADD_FAILURE() << "gate";
    if (FGate >= 0) close(FGate);
    FGate = -1;
  }
  // Signals the process and returns its exit code (128 + signal when killed).
  int Stop(int signal) {
    Release();
    if (FPid <= 0) return -1;
    kill(FPid, signal);
    int status = 0;
    for (int i = 0; i < 2000 && waitpid(FPid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(FPid, &status, WNOHANG) == 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, &status, 0);
    }
    FPid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_t Pid() const { return FPid; }

private:
  pid_t FPid = -1;
  int FGate = -1;
};

// Client windows with _NET_WM_PID, WM_CLASS and _NET_WM_NAME; the root's _NET_CLIENT_LIST and
// _NET_ACTIVE_WINDOW. Each change is synced to the server before it returns.
class TTestWindowManager {
public:
  explicit TTestWindowManager(Display* dpy) : FDpy(dpy) {}
  Window CreateWindow(int x, int y, long pid, const char* wmClass, const std::string& title) {
    Window win = XCreateSimpleWindow(FDpy, DefaultRootWindow(FDpy), x, y, 400, 400, 0, 0, 0);
    unsigned long pidValue = static_cast<unsigned long>(pid);
    XChangeProperty(FDpy, win, Intern("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pidValue), 1);
    XClassHint hint{const_cast<char*>("app"), const_cast<char*>(wmClass)};
    XSetClassHint(FDpy, win, &hint);
    SetTitle(win, title);
    XMapWindow(FDpy, win);
    FClients.push_back(win);
    std::vector<unsigned long> ids(FClients.begin(), FClients.end());
    XChangeProperty(FDpy, DefaultRootWindow(FDpy), Intern("_NET_CLIENT_LIST"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(ids.data()), static_cast<int>(ids.size()));
    XSync(FDpy, False);
    return win;
  }
  void SetTitle(Window win, const std::string& title) {
    XChangeProperty(FDpy, win, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XSync(FDpy, False);
  }
  // A focus change as a user makes it: input first, then the new active window.
  void Activate(Window win) {
    UserInput();
    unsigned long value = win;
    XChangeProperty(FDpy, DefaultRootWindow(FDpy), Intern("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    XSync(FDpy, False);
  }
  // A cursor of the installed theme ("left_ptr", "watch", ...) on the window.
  void SetCursor(Window win, const char* name) {
    Cursor c = XcursorLibraryLoadCursor(FDpy, name);
    EXPECT_NE(c, 0u) << "no cursor theme with " << name;
    XDefineCursor(FDpy, win, c);
    XSync(FDpy, False);
  }
  // A small pointer movement through XTest: the server's idle time starts again.
  void UserInput() {
    FNudge = !FNudge;
    XTestFakeRelativeMotionEvent(FDpy, FNudge ? 1 : -1, 0, CurrentTime);
    XSync(FDpy, False);
  }
  void MovePointer(int x, int y) {
    XWarpPointer(FDpy, 0, DefaultRootWindow(FDpy), 0, 0, 0, 0, x, y);
    XSync(FDpy, False);
  }
  ::Atom Intern(const char* name) { return XInternAtom(FDpy, name, False); }

private:
  Display* FDpy;
  std::vector<Window> FClients;
  bool FNudge = false;
};

}  // namespace lmr::testing
