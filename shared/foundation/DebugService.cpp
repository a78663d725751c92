#include "DebugService.h"

#include <cxxabi.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "Debug.h"
#include "ServiceHost.h"

namespace lmr {

std::string ServiceFailedText(const std::string& stage, const std::string& message) {
  return "Service failed on " + stage + ": " + message;
}

void TServiceModule::LogMessage(const std::string& text, int eventType) {
  WriteToWindowsEventLog(text, eventType);
  UOutputDebugString(text, 1);
}

// ---- TDebugServiceThread ----

TDebugServiceThread::TDebugServiceThread(TServiceModule& service, TDebugServiceApplication& application)
    : fService(service), FApplication(application) {}

TDebugServiceThread::~TDebugServiceThread() {
  if (FThread.joinable()) FThread.join();
}

void TDebugServiceThread::Resume() { FThread = std::thread([this] { Execute(); }); }

void TDebugServiceThread::PostQuit() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    ++FQuits;
    FRequest.notify_all();
  }
  try {
    fService.StopRequested();
  } catch (const std::exception& e) {
    fService.LogMessage(ServiceFailedText("stop", e.what()), etError);
  }
}

void TDebugServiceThread::WaitFor() {
  if (FThread.joinable()) FThread.join();
}

bool TDebugServiceThread::HandleQuit() {
  bool stopped = true;
  try {
    fService.Stop(stopped);
  } catch (const std::exception& e) {
    fService.LogMessage(ServiceFailedText("stop", e.what()), etError);
  } catch (...) {
    fService.LogMessage(ServiceFailedText("stop", "unknown exception"), etError);
  }
  if (stopped) FTerminated = true;
  return stopped;
}

void TDebugServiceThread::ProcessRequests(bool waitForMessage) {
  while (true) {
    std::unique_lock<std::mutex> lock(FMutex);
    if (waitForMessage && FTerminated) return;
    if (FQuits > 0) {
      --FQuits;
      lock.unlock();
      if (HandleQuit() && waitForMessage) return;
      continue;
    }
    if (!waitForMessage) return;
    FRequest.wait(lock, [this] { return FQuits > 0 || FTerminated; });
  }
}

bool TDebugServiceThread::WaitForRequest(int64_t ms) {
  {
    std::unique_lock<std::mutex> lock(FMutex);
    FRequest.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FQuits > 0 || FTerminated; });
  }
  ProcessRequests(false);
  return Terminated();
}

void TDebugServiceThread::Execute() {
  try {
    bool started = true;
    fService.Start(started);
    if (!started) {
      FApplication.StartFailed();
      FApplication.PostQuit();
      ProcessRequests(true);
      return;
    }
    try {
      if (fService.HasExecuteHandler())
        fService.Execute(*this);
      else
        ProcessRequests(true);
      ProcessRequests(false);
    } catch (const std::exception& e) {
      fService.LogMessage(ServiceFailedText("execute", e.what()), etError);
    } catch (...) {
      fService.LogMessage(ServiceFailedText("execute", "unknown exception"), etError);
    }
  } catch (const std::exception& e) {
    fService.LogMessage(ServiceFailedText("start", e.what()), etError);
    FApplication.StartFailed();
    FApplication.PostQuit();
  } catch (...) {
    fService.LogMessage(ServiceFailedText("start", "unknown exception"), etError);
    FApplication.StartFailed();
    FApplication.PostQuit();
  }
}

// ---- TDebugServiceApplication ----

TDebugServiceApplication::TDebugServiceApplication(platform::IServiceHost& host) : FHost(host) {}

TDebugServiceApplication::~TDebugServiceApplication() {
  try {
    TerminateThreads(true);
  } catch (...) {
    TraceCaughtException("TDebugServiceApplication.Destroy");
  }
}

void TDebugServiceApplication::AddModule(TServiceModule& module) { FModules.push_back(&module); }

void TDebugServiceApplication::PostQuit() { FHost.PostQuit(); }

int TDebugServiceApplication::Run() {
  FStartFailed = false;
  for (TServiceModule* module : FModules) {
    auto* thread = new TDebugServiceThread(*module, *this);
    module->Tag = thread;
    thread->Resume();
  }
  FHost.WaitForQuit();
  TerminateThreads(true);
  return FStartFailed ? 1 : 0;
}

void TDebugServiceApplication::TerminateThreads(bool all) {
  const size_t last = all ? 0 : 1;
  for (size_t i = FModules.size(); i-- > last;) {
    TServiceModule* module = FModules[i];
    if (!module->Tag) continue;
    module->Tag->PostQuit();
    module->Tag->WaitFor();
    delete module->Tag;
    module->Tag = nullptr;
  }
}

void ReportServiceMainException(const std::string& program, const std::exception& e) {
  const int lastError = errno;
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  const std::string className = status == 0 && name ? name : typeid(e).name();
  std::free(name);
  UOutputDebugString(program + " - System Error Message: " + std::strerror(lastError));
  UOutputDebugString(program + " " + className + " error raised, with message : " + e.what());
}

}  // namespace lmr
