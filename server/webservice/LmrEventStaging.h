#pragma once
// Staging files (multi-row INSERT text handed to the database service by renaming "_ready") and
// the bulk-export files of the export profiles.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ConfigBulkExport.h"
#include "WebServiceFileLib.h"

namespace lmr::platform {
class IClock;
class ITimeZone;
}  // namespace lmr::platform

namespace lmr {

class TLmrEvent;

inline constexpr const char* kEventsStagingFileName = "LmrEventsStagingFile.csv";
inline constexpr const char* kReadySuffix = "_ready";
inline constexpr const char* kStagingDumpFilePrefix = "FileEventsStagingFileOnErrorDump.txt";
inline constexpr const char* kWipSuffix = "_wip";
inline constexpr const char* kBulkExportDexEvent = "DexEvent";
inline constexpr const char* kBulkExportComputerConfig = "ComputerConfig";

// Outcome of appending one event to the staging file.
enum class TStagingAppendResult { Appended, Created, FolderFull, WriteFailed, NoStagingFolder };

class TLmrEventStaging {
public:
  TLmrEventStaging(const platform::IClock& clock, const platform::ITimeZone& zone);
  ~TLmrEventStaging();
  TLmrEventStaging(const TLmrEventStaging&) = delete;
  TLmrEventStaging& operator=(const TLmrEventStaging&) = delete;

  // "INSERT INTO log_dex_events (<66 columns>) VALUES "
  static std::string BuildEventsStagingInsertSQL();
  void InitialiseStrings();
  const std::string& EventsStagingInsertSQL() const { return FEventsStagingInsertSQL; }

  // Creates the folder, renames leftovers "_ready" and chooses the first file name.
  // False (and a warning) when the folder cannot be created; events then cannot be staged.
  bool StartStaging(const std::string& folder, int interval, int maxFiles);
  std::mutex& StagingFilesCritSect() { return FStagingFilesCritSect; }
  // Caller holds the staging lock.
  TStagingAppendResult AppendEventToEventsStagingFile(TLmrEvent& event);
  TStagingAppendResult AppendRowToEventsStagingFile(const std::string& row);
  // The same with the row's line made beforehand (outside the lock) by StagingRowLine.
  TStagingAppendResult AppendLineToEventsStagingFile(const std::string& line);
  // A line waiting to be written together with the lines of other appenders: JoinLine queues it,
  // WaitJoined gives its outcome (the ticket and the line must live until then; the ticket's end
  // waits for it when that was not asked).
  class TJoinedLine {
  public:
    TJoinedLine() = default;
    ~TJoinedLine();
    TJoinedLine(const TJoinedLine&) = delete;
    TJoinedLine& operator=(const TJoinedLine&) = delete;

  private:
    friend class TLmrEventStaging;
    TLmrEventStaging* Staging = nullptr;  // set while queued and not waited for
    const std::string* Line = nullptr;
    void (*Stored)(void*) = nullptr;
    void* Context = nullptr;
    TJoinedLine* Next = nullptr;
    TStagingAppendResult Result = TStagingAppendResult::WriteFailed;
    std::atomic<bool> Done{false};
  };
  // Queues the line as AppendLineToEventsStagingFile would append it. The lines of appenders that
  // meet at the staging lock go to the file together in one write, made by whichever of them takes
  // the lock first; each gets the outcome of that write. `stored`, when set, runs with `context`
  // under the staging lock once the line is in the file (on the thread that wrote it, before
  // WaitJoined returns). The caller may do other work before it waits.
  void JoinLine(TJoinedLine& ticket, const std::string& line, void (*stored)(void*) = nullptr,
                void* context = nullptr);
  TStagingAppendResult WaitJoined(TJoinedLine& ticket);
  // ", (" + row + ")" CR LF: a row line as appended; a new file's first line is the header + line
  // without its comma.
  static std::string StagingRowLine(const std::string& row);
  // Hand-over of the current file when it is older than the interval; takes the staging lock.
  void CheckStagingFileStatus();
  // Called under the staging lock whenever the current file leaves this object's hands (before its
  // hand-over rename, or when it was removed or renamed from outside); takes the staging lock.
  void SetBeforeHandOver(std::function<void()> hook);
  // Caller holds the staging lock.
  void FindOrphanedStagingFiles();

  // Takes ownership of the profiles and prepares them (takes the bulk-export lock).
  void InitialiseBulkExport(std::unique_ptr<TConfigBulkExport> profiles);
  void FindOrphanedBulkExportFiles(const std::string& folder, const std::string& fileNameTemplate);
  std::mutex& BulkExportCritSect() { return FBulkExportCritSect; }
  // False while no bulk export profile is set up: appending to the exports can then be skipped
  // without taking their lock.
  bool BulkExportOn() const { return FBulkExportOn.load(std::memory_order_acquire); }
  // Caller holds the bulk-export lock.
  void AppendEventToEventsBulkExportFiles(TLmrEvent& event);
  void AppendComputerConfigToBulkExportFiles(TLmrEvent& event);
  void AppendRowToBulkExportFiles(const std::string& dataType, const std::string& row);
  // Closes export files older than their profile's interval; takes the bulk-export lock.
  void CheckBulkExportStatus();

  // State (read under the matching lock).
  const std::string& StagingFolder() const { return FStagingFolder; }
  const std::string& StagingRoot() const { return FStagingRoot; }
  const std::string& CurrentStagingFilePath() const { return FCurrentPath; }
  int StagingInterval() const { return FInterval; }
  int StagingMaxFiles() const { return FMaxFiles; }
  const TConfigBulkExport* BulkExport() const { return FBulkExport.get(); }

private:
  // Caller holds the staging lock: writes every line waiting to be joined.
  void WriteJoinedLines();
  // Whole row lines; the first `firstLineSize` bytes are the first line.
  TStagingAppendResult AppendLines(const std::string& text, size_t firstLineSize);
  std::string NewStagingFilePath() const;
  // The current file stays open while it is current; closed before it is renamed or replaced.
  void CloseCurrentFile();
  std::string StartLine(const std::string& row) const;
  int64_t AgeSeconds(const std::string& path, int64_t createdUtcMs) const;

  const platform::IClock& FClock;
  const platform::ITimeZone& FZone;
  std::string FEventsStagingInsertSQL;

  std::mutex FStagingFilesCritSect;
  std::string FStagingFolder;
  std::string FStagingRoot;
  std::string FCurrentPath;
  int64_t FCurrentCreatedUtcMs = 0;
  TOpenFile FCurrentFile;  // FCurrentPath, open once its first row is written
  std::function<void()> FBeforeHandOver;
  std::atomic<TJoinedLine*> FJoinedHead{nullptr};  // lines waiting to be written, newest first
  std::string FJoinedText;                         // under the staging lock
  int FInterval = 5;
  int FMaxFiles = 1000;

  std::mutex FBulkExportCritSect;
  std::atomic<bool> FBulkExportOn{false};
  std::unique_ptr<TConfigBulkExport> FBulkExport;
};

}  // namespace lmr
