#pragma once
// Foreground runner for service programs: each service module's start, execute and stop handlers
// run on a thread of their own, as a service manager would drive them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lmr::platform {
class IServiceHost;
}

namespace lmr {

class TDebugServiceThread;

// A service module. Handlers run on the module's own thread.
class TServiceModule {
public:
  explicit TServiceModule(std::string name) : FName(std::move(name)) {}
  virtual ~TServiceModule() = default;
  const std::string& Name() const { return FName; }

  // Start handler; set started to false to refuse starting.
  virtual void Start(bool& started) { (void)started; }
  // With an execute handler the module runs its own loop (calling thread.ProcessRequests(false)
  // or thread.WaitForRequest(ms) now and then, until thread.Terminated()); without one the thread
  // waits for requests.
  virtual bool HasExecuteHandler() const { return false; }
  virtual void Execute(TDebugServiceThread& thread) { (void)thread; }
  // Stop handler; set stopped to false to keep running.
  virtual void Stop(bool& stopped) { (void)stopped; }
  // Called on the thread that asks the module to stop, while its own thread may still be busy:
  // long-running work is ended here so that the stop handler runs soon.
  virtual void StopRequested() {}
  // The module's own logging (event log), used for failures of its handlers.
  virtual void LogMessage(const std::string& text, int eventType);

  TDebugServiceThread* Tag = nullptr;  // the thread running the module

private:
  std::string FName;
};

class TDebugServiceApplication;

class TDebugServiceThread {
public:
  TDebugServiceThread(TServiceModule& service, TDebugServiceApplication& application);
  ~TDebugServiceThread();
  TDebugServiceThread(const TDebugServiceThread&) = delete;
  TDebugServiceThread& operator=(const TDebugServiceThread&) = delete;

  void Resume();     // starts the thread (created suspended)
  void PostQuit();   // the quit message: asks the module to stop
  void WaitFor();    // joins the thread
  bool Terminated() const { return FTerminated.load(); }
  // Handles pending requests; with wait set, keeps waiting until a quit the stop handler accepts.
  void ProcessRequests(bool waitForMessage);
  // Waits up to ms for a request and handles it; returns Terminated().
  bool WaitForRequest(int64_t ms);

private:
  void Execute();
  bool HandleQuit();  // true when the module stopped

  TServiceModule& fService;
  TDebugServiceApplication& FApplication;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FRequest;
  int FQuits = 0;
  std::atomic<bool> FTerminated{false};
};

class TDebugServiceApplication {
public:
  explicit TDebugServiceApplication(platform::IServiceHost& host);
  ~TDebugServiceApplication();
  TDebugServiceApplication(const TDebugServiceApplication&) = delete;
  TDebugServiceApplication& operator=(const TDebugServiceApplication&) = delete;

  // The application's service modules (not owned), in creation order.
  void AddModule(TServiceModule& module);
  // Runs every module on its own thread until a quit (stop signal or a module that did not start),
  // then stops and joins all threads. Returns 0, or 1 when a module failed or refused to start.
  int Run();
  void TerminateThreads(bool all);

  // Called by the service threads.
  void PostQuit();
  void StartFailed() { FStartFailed = true; }

private:
  platform::IServiceHost& FHost;
  std::vector<TServiceModule*> FModules;
  std::atomic<bool> FStartFailed{false};
};

// What a service program's main writes when an exception escapes it: the last system error and
// the exception's class and message, as trace lines prefixed with the program's name.
void ReportServiceMainException(const std::string& program, const std::exception& e);

// "Service failed on %s: %s"
std::string ServiceFailedText(const std::string& stage, const std::string& message);

}  // namespace lmr
