#pragma once
// Base of the database service's worker threads and what the maintenance loop gives them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "LmrDBConnection.h"

namespace lmr::platform {
class IClock;
class ITimeZone;
}

namespace lmr {

class TLmrServerJSONConfig;
struct TWorkerDBConnections;

// What a starter hands to a new worker: shared, read-only for the thread's life.
struct TWorkerContext {
  const TLmrServerJSONConfig* Settings = nullptr;  // bootstrap settings
  std::string AppExePath;                          // program folder (script folder)
  std::string StagingFolder;                       // staging-file folder
  std::string DumpFileBasePath;                    // data folder + FileEventsStagingFileOnErrorDump.txt
  std::string ReportsFolder;                       // data folder + Reports
  platform::IClock* Clock = nullptr;              // required
  platform::ITimeZone* Zone = nullptr;            // required where a staging folder is watched
};

// A worker thread: created suspended, started with Resume, told to finish with
// SetProcessingComplete. The body runs in Execute; an exception escaping it is reported as
// "<exception routine> Error: " + message and ends the thread without FThreadFinished.
// Execute sets FThreadFinished (SetThreadFinished(true)) only when it leaves its loop normally.
// A derived class whose members the body uses joins in its own destructor
// (SetProcessingComplete(); WaitFor();), since the base destructor runs after those members are gone.
class TLmrWorkerThread {
public:
  // className names the thread in its own entries ("TFilterLmrEventFilesThread");
  // exceptionRoutine is the routine of the entry for an exception escaping Execute
  // (default className + ".Execute").
  explicit TLmrWorkerThread(std::string className, std::string exceptionRoutine = {});
  virtual ~TLmrWorkerThread();  // tells the thread to finish and joins it
  TLmrWorkerThread(const TLmrWorkerThread&) = delete;
  TLmrWorkerThread& operator=(const TLmrWorkerThread&) = delete;

  void Resume();
  void SetProcessingComplete();
  bool ProcessingComplete() const { return FProcessingComplete.load(); }
  // Set by the thread when it left its loop normally.
  bool ThreadFinished() const { return FThreadFinished.load(); }
  // The thread body has returned, whatever the reason (or was never started).
  bool Ended() const { return FEnded.load(); }
  void WaitFor();  // joins the thread
  const std::string& ClassName() const { return FClassName; }

protected:
  virtual void Execute() = 0;
  void SetThreadFinished(bool value) { FThreadFinished = value; }
  // The connections whose running statements SetProcessingComplete cancels (they outlive the thread).
  void CancelOnFinish(TWorkerDBConnections* conns) { FCancelConns = conns; }
  // Waits ms or until told to finish; true when told to finish.
  bool WaitOrFinish(int64_t ms);

private:
  void Run();

  std::string FClassName;
  std::string FExceptionRoutine;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::atomic<bool> FProcessingComplete{false};
  std::atomic<bool> FThreadFinished{false};
  std::atomic<bool> FEnded{true};
  std::atomic<TWorkerDBConnections*> FCancelConns{nullptr};
};

// The four connections every database worker opens for itself, and the one its user SQL runs on
// (the reader role's, opened when first used; see LmrReaderRole.h). A stop cancels all five.
struct TWorkerDBConnections {
  TLmrDBConnection ConfigRO, ConfigRW, LogRO, LogRW;
  TLmrDBConnection Reader;
  bool AllConnected() const;
  void DisconnectAll();
  void CancelForStop();
};

// Opens the configuration and log databases (never creating them). Failures give the entries
// className + ".Execute Error:" + error text, or className + ".Execute Error: Unable to open
// database Lmr database" when not all four are connected; false then.
bool OpenWorkerDatabases(TWorkerDBConnections& conns, const TWorkerContext& context, const std::string& className);
// After a cycle that lost a connection (a server restart ends all of them): the warning
// className + " Warning: Database connection lost, reconnecting", then all four opened again.
// False when they cannot be opened yet: the thread then ends and the maintenance loop starts it
// again at the task's next due pass.
bool ReopenWorkerDatabases(TWorkerDBConnections& conns, const TWorkerContext& context, const std::string& className);

// Creates one kind of worker for the given context.
using TWorkerFactory = std::function<std::unique_ptr<TLmrWorkerThread>(const TWorkerContext&)>;

}  // namespace lmr
