#include "LmrEventStaging.h"

#include <filesystem>
#include <vector>

#include "Clock.h"
#include "Debug.h"
#include "LmrEvent.h"
#include "LmrLib.h"
#include "LmrLibSystem.h"
#include "LmrStagingFile.h"
#include "TimeZone.h"
#include "WebServiceFileLib.h"

namespace lmr {

using namespace text;

namespace {

std::string FileNameOf(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string FolderOf(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? std::string() : path.substr(0, p);
}

// The path with every "_wip" (any case) taken out of the file name.
std::string WithoutWip(const std::string& path) {
  return JoinPath(FolderOf(path), ReplaceTextIgnoreCase(FileNameOf(path), kWipSuffix, ""));
}

// An export folder from the profile table must be absolute and must not climb with "..".
bool IsSafeExportFolder(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return false;
  for (const auto& part : std::filesystem::path(folder))
    if (part == "..") return false;
  return folder.find('\0') == std::string::npos;
}

}  // namespace

TLmrEventStaging::TLmrEventStaging(const platform::IClock& clock, const platform::ITimeZone& zone)
    : FClock(clock), FZone(zone) {}

TLmrEventStaging::~TLmrEventStaging() { CloseCurrentFile(); }

void TLmrEventStaging::CloseCurrentFile() { CloseOpenFile(FCurrentFile); }

std::string TLmrEventStaging::BuildEventsStagingInsertSQL() { return StagingInsertHeader(); }

void TLmrEventStaging::InitialiseStrings() { FEventsStagingInsertSQL = BuildEventsStagingInsertSQL(); }

std::string TLmrEventStaging::NewStagingFilePath() const {
  return FStagingRoot + "_" + FormatFileNameTimeStamp(FClock.NowUtcMs(), FZone);
}

std::string TLmrEventStaging::StartLine(const std::string& row) const { return StagingFirstLine(row); }

int64_t TLmrEventStaging::AgeSeconds(const std::string& path, int64_t createdUtcMs) const {
  int64_t created = createdUtcMs;
  if (created == 0 && !GetFileLastWriteTimeUtcMs(path, created)) return 0;
  int64_t diff = FClock.NowUtcMs() - created;
  if (diff < 0) diff = -diff;
  return diff / 1000;
}

bool TLmrEventStaging::StartStaging(const std::string& folder, int interval, int maxFiles) {
  if (FEventsStagingInsertSQL.empty()) InitialiseStrings();
  std::lock_guard<std::mutex> lock(FStagingFilesCritSect);
  FStagingFolder = folder;
  FInterval = interval;
  FMaxFiles = maxFiles;
  FStagingRoot.clear();
  CloseCurrentFile();
  FCurrentPath.clear();
  FCurrentCreatedUtcMs = 0;
  if (folder.empty()) return false;
  try {
    std::filesystem::create_directories(folder);
    FStagingRoot = JoinPath(folder, kEventsStagingFileName);
  } catch (const std::exception&) {
    WriteErrorOrDiagnosticEntry("StartUp Warning: Cannot create staging file folder: " + folder, etWarning, 1);
    return false;
  }
  FindOrphanedStagingFiles();
  FCurrentPath = NewStagingFilePath();
  WriteErrorOrDiagnosticEntry("Startup  Info: _EventsStagingFilePathRoot: " + FStagingRoot, etInformation, 1);
  return true;
}

TStagingAppendResult TLmrEventStaging::AppendEventToEventsStagingFile(TLmrEvent& event) {
  return AppendRowToEventsStagingFile(StagingRow(event));
}

std::string TLmrEventStaging::StagingRowLine(const std::string& row) { return lmr::StagingRowLine(row); }

TStagingAppendResult TLmrEventStaging::AppendRowToEventsStagingFile(const std::string& row) {
  return AppendLineToEventsStagingFile(StagingRowLine(row));
}

TStagingAppendResult TLmrEventStaging::AppendLineToEventsStagingFile(const std::string& line) {
  return AppendLines(line, line.size());
}

TLmrEventStaging::TJoinedLine::~TJoinedLine() {
  if (Staging) Staging->WaitJoined(*this);
}

namespace {

// A hint to the processor while waiting for another thread's short write.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// How often an appender looks for its line being written before it waits for the lock: about the
// time of a few writes. Sleeping on the lock and being woken costs more than that.
constexpr int kJoinSpins = 4000;
// The joined lines' buffer is kept for the next write up to this size.
constexpr size_t kJoinedTextKept = 1 << 20;

}  // namespace

void TLmrEventStaging::JoinLine(TJoinedLine& ticket, const std::string& line, void (*stored)(void*), void* context) {
  ticket.Staging = this;
  ticket.Line = &line;
  ticket.Stored = stored;
  ticket.Context = context;
  ticket.Next = FJoinedHead.load(std::memory_order_relaxed);
  while (!FJoinedHead.compare_exchange_weak(ticket.Next, &ticket, std::memory_order_release,
                                            std::memory_order_relaxed)) {
  }
}

TStagingAppendResult TLmrEventStaging::WaitJoined(TJoinedLine& ticket) {
  ticket.Staging = nullptr;
  for (int spin = 0;; ++spin) {
    if (ticket.Done.load(std::memory_order_acquire)) return ticket.Result;
    const bool locked = spin < kJoinSpins ? FStagingFilesCritSect.try_lock() : (FStagingFilesCritSect.lock(), true);
    if (locked) {
      std::lock_guard<std::mutex> lock(FStagingFilesCritSect, std::adopt_lock);
      // the line is written now: by the thread that held the lock before, or here
      if (!ticket.Done.load(std::memory_order_acquire)) WriteJoinedLines();
      return ticket.Result;
    }
    SpinPause();
  }
}

void TLmrEventStaging::WriteJoinedLines() {
  // the waiting lines, turned round into the order they came
  TJoinedLine* first = nullptr;
  for (TJoinedLine* l = FJoinedHead.exchange(nullptr, std::memory_order_acquire); l;) {
    TJoinedLine* next = l->Next;
    l->Next = first;
    first = l;
    l = next;
  }
  if (!first) return;
  TStagingAppendResult result = TStagingAppendResult::WriteFailed;
  try {
    if (!first->Next) {
      result = AppendLines(*first->Line, first->Line->size());
    } else {
      FJoinedText.clear();
      for (TJoinedLine* l = first; l; l = l->Next) FJoinedText += *l->Line;
      result = AppendLines(FJoinedText, first->Line->size());
      if (FJoinedText.capacity() > kJoinedTextKept) std::string().swap(FJoinedText);  // after a burst of large events
    }
  } catch (const std::exception& e) {
    ReportException("Staging file append Exception", e);
  }
  const bool stored = result == TStagingAppendResult::Appended || result == TStagingAppendResult::Created;
  for (TJoinedLine* l = first; l;) {
    TJoinedLine* next = l->Next;
    l->Result = l == first || result != TStagingAppendResult::Created ? result : TStagingAppendResult::Appended;
    if (stored && l->Stored) {
      try {
        l->Stored(l->Context);
      } catch (const std::exception& e) {
        ReportException("Staging file append Exception", e);
      }
    }
    l->Done.store(true, std::memory_order_release);  // the appender may return at once: `l` is gone
    l = next;
  }
}

TStagingAppendResult TLmrEventStaging::AppendLines(const std::string& text, size_t firstLineSize) {
  if (FCurrentPath.empty()) return TStagingAppendResult::NoStagingFolder;
  if (FCurrentFile.Fd >= 0) {
    switch (AppendToOpenFile(FCurrentFile, FCurrentPath, text)) {
      case TAppendOutcome::Appended:
        return TStagingAppendResult::Appended;
      case TAppendOutcome::Failed:
        return TStagingAppendResult::WriteFailed;
      case TAppendOutcome::Missing:
        CloseCurrentFile();  // removed or renamed from outside: a new file
        if (FBeforeHandOver) FBeforeHandOver();
        break;
    }
  }
  // no event since the last hand-over: a new file
  // the loader's dump files of failed loads may share the folder; they do not count
  int count = GetFileCountInFolder(FStagingFolder, kStagingDumpFilePrefix);
  if (count < 0) return TStagingAppendResult::WriteFailed;
  if (count >= FMaxFiles) return TStagingAppendResult::FolderFull;
  FCurrentFile = CreateFileForAppends(
      FCurrentPath, StagingFirstLineFromRowLine(std::string_view(text).substr(0, firstLineSize))
                        .append(std::string_view(text).substr(firstLineSize)));
  if (FCurrentFile.Fd < 0) return TStagingAppendResult::WriteFailed;
  FCurrentCreatedUtcMs = FClock.NowUtcMs();
  return TStagingAppendResult::Created;
}

void TLmrEventStaging::CheckStagingFileStatus() {
  std::lock_guard<std::mutex> lock(FStagingFilesCritSect);
  try {
    if (FCurrentPath.empty() || !FileExists(FCurrentPath)) {
      CloseCurrentFile();
      return;
    }
    if (AgeSeconds(FCurrentPath, FCurrentCreatedUtcMs) > FInterval) {
      CloseCurrentFile();
      if (FBeforeHandOver) FBeforeHandOver();
      std::string newPath = FCurrentPath + kReadySuffix;
      if (!RenameFileNoReplace(FCurrentPath, newPath))
        WriteErrorOrDiagnosticEntry(
            "MaintenanceRoutines:LmrEventFileRename Error: Oldfile: " + FCurrentPath + " Newfile: " + newPath, etError,
            1);
      FCurrentPath = NewStagingFilePath();
      FCurrentCreatedUtcMs = 0;
    }
  } catch (const std::exception& e) {
    ReportException("MaintenanceRoutines:StagingFileRename Exception", e);
  }
}

void TLmrEventStaging::SetBeforeHandOver(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(FStagingFilesCritSect);
  FBeforeHandOver = std::move(hook);
}

void TLmrEventStaging::FindOrphanedStagingFiles() {
  try {
    std::vector<std::string> files;
    FindFilesInFolder(FStagingFolder, std::string(kEventsStagingFileName) + "_*", true, files);
    for (const auto& oldPath : files) {
      if (EndsText(kReadySuffix, oldPath)) continue;
      std::string newPath = oldPath + kReadySuffix;
      if (!RenameFileNoReplace(oldPath, newPath))
        WriteErrorOrDiagnosticEntry(
            "MaintenanceRoutines:orphanedStagingFileRename Error: Oldfile: " + oldPath + " Newfile: " + newPath,
            etError, 1);
    }
  } catch (const std::exception& e) {
    ReportException("Startup Orphaned Staging File", e);
  }
}

void TLmrEventStaging::InitialiseBulkExport(std::unique_ptr<TConfigBulkExport> profiles) {
  if (FEventsStagingInsertSQL.empty()) InitialiseStrings();
  std::lock_guard<std::mutex> lock(FBulkExportCritSect);
  FBulkExport = profiles ? std::move(profiles) : std::make_unique<TConfigBulkExport>();
  try {
    auto& map = FBulkExport->Profiles();
    for (auto it = map.begin(); it != map.end();) {
      auto& p = it->second;
      if (!IsSafeExportFolder(p.confbexprop_folder) || !IsPlainFileName(p.confbexprop_file_name_template)) {
        WriteErrorOrDiagnosticEntry("InitialiseBulkExport Warning: Profile " + p.confbexprop_name +
                                        " skipped: the folder must be an absolute path without \"..\" and the "
                                        "file name template a plain file name. Folder: " +
                                        p.confbexprop_folder + " Template: " + p.confbexprop_file_name_template,
                                    etWarning, 1);
        it = map.erase(it);
        continue;
      }
      std::filesystem::create_directories(p.confbexprop_folder);
      p.BulkExportFilePathRoot = JoinPath(p.confbexprop_folder, p.confbexprop_file_name_template);
      p.BulkExportFilePathCurrent =
          p.BulkExportFilePathRoot + "_" + FormatFileNameTimeStamp(FClock.NowUtcMs(), FZone) + kWipSuffix;
      p.BulkExportFileCreatedUtcMs = 0;
      FindOrphanedBulkExportFiles(p.confbexprop_folder, p.confbexprop_file_name_template);
      ++it;
    }
  } catch (const std::exception& e) {
    ReportException("InitialiseBulkExport", e);
  }
  FBulkExportOn.store(!FBulkExport->Profiles().empty(), std::memory_order_release);
}

void TLmrEventStaging::FindOrphanedBulkExportFiles(const std::string& folder, const std::string& fileNameTemplate) {
  try {
    std::vector<std::string> files;
    FindFilesInFolder(folder, fileNameTemplate + "_*" + kWipSuffix, true, files);
    for (const auto& oldPath : files) {
      if (!EndsText(kWipSuffix, oldPath)) continue;
      std::string newPath = WithoutWip(oldPath);
      if (!RenameFileNoReplace(oldPath, newPath))
        WriteErrorOrDiagnosticEntry(
            "MaintenanceRoutines:orphanedBulkExportFileRename Error: Oldfile: " + oldPath + " Newfile: " + newPath,
            etError, 1);
    }
  } catch (const std::exception& e) {
    ReportException("Startup Orphaned BulkExport File", e);
  }
}

void TLmrEventStaging::AppendEventToEventsBulkExportFiles(TLmrEvent& event) {
  if (!FBulkExport || FBulkExport->Profiles().empty()) return;
  AppendRowToBulkExportFiles(kBulkExportDexEvent, StagingRow(event));
}

void TLmrEventStaging::AppendComputerConfigToBulkExportFiles(TLmrEvent& event) {
  if (!FBulkExport || FBulkExport->Profiles().empty()) return;
  AppendRowToBulkExportFiles(kBulkExportComputerConfig, event.ConfLogFieldsOnlyToCSV());
}

void TLmrEventStaging::AppendRowToBulkExportFiles(const std::string& dataType, const std::string& row) {
  if (!FBulkExport) return;
  for (auto& [name, p] : FBulkExport->Profiles()) {
    if (p.confbexprop_data_type != dataType || p.BulkExportFilePathCurrent.empty()) continue;
    if (FileExists(p.BulkExportFilePathCurrent)) {
      if (!AppendTextWhole(p.BulkExportFilePathCurrent, ", (" + row + ")\r\n"))
        WriteErrorOrDiagnosticEntry("AppendToBulkExportFiles Error: Cannot append to " + p.BulkExportFilePathCurrent,
                                    etError, 1);
      continue;
    }
    int count = GetFileCountInFolder(p.confbexprop_folder);
    if (count < 0 || count >= p.confbexprop_folder_max_files) continue;
    if (CreateFileWithText(p.BulkExportFilePathCurrent, StartLine(row)))
      p.BulkExportFileCreatedUtcMs = FClock.NowUtcMs();
    else
      WriteErrorOrDiagnosticEntry("AppendToBulkExportFiles Error: Cannot create " + p.BulkExportFilePathCurrent,
                                  etError, 1);
  }
}

void TLmrEventStaging::CheckBulkExportStatus() {
  std::lock_guard<std::mutex> lock(FBulkExportCritSect);
  if (!FBulkExport) return;
  for (auto& [name, p] : FBulkExport->Profiles()) {
    try {
      if (p.BulkExportFilePathCurrent.empty() || !FileExists(p.BulkExportFilePathCurrent)) continue;
      if (AgeSeconds(p.BulkExportFilePathCurrent, p.BulkExportFileCreatedUtcMs) <= p.confbexprop_update_interval)
        continue;
      std::string newPath = WithoutWip(p.BulkExportFilePathCurrent);
      if (!RenameFileNoReplace(p.BulkExportFilePathCurrent, newPath))
        WriteErrorOrDiagnosticEntry("MaintenanceRoutines:LmrEventFileRename Error: Oldfile: " +
                                        p.BulkExportFilePathCurrent + " Newfile: " + newPath,
                                    etError, 1);
      p.BulkExportFilePathCurrent =
          p.BulkExportFilePathRoot + "_" + FormatFileNameTimeStamp(FClock.NowUtcMs(), FZone) + kWipSuffix;
      p.BulkExportFileCreatedUtcMs = 0;
    } catch (const std::exception& e) {
      ReportException("CheckBulkExportStatus:BulkExportFileRename Exception", e);
    }
  }
}

}  // namespace lmr
