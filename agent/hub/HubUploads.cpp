// Delivery of the upload queue, the retry cache and the start-up requeue.
#include <algorithm>
#include <filesystem>

#include "Clock.h"
#include "Debug.h"
#include "HttpClient.h"
#include "HubForwarder.h"
#include "LmrAgentLib.h"
#include "LmrLibFiles.h"
#include "ProcessMetrics.h"
#include "ServerAddressObject.h"

namespace lmr {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool ContainsNoCase(const std::string& text, const std::string& word) {
  return Lower(text).find(Lower(word)) != std::string::npos;
}

bool IsBlank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string NamedFileName(const TUXEventFileQueueEntry& entry) {
  return entry.FFormattedFileName ? entry.FFormattedFileName->FormatFileNameWithName() : entry.FFileName;
}

// The target folder of a local destination: the data folder, or the destination's own folder.
std::string TargetFolder(const TServerAddressObject& sao, const std::string& dataFolder) {
  if (sao.FFolder.empty()) return dataFolder;
  if (fs::path(sao.FFolder).is_absolute()) return sao.FFolder;
  return (fs::path(dataFolder) / sao.FFolder).string();
}

}  // namespace

void THubForwarder::UploadTimerFired(THubState& hub) {
  KeepHub(FHub, hub);
  if (FUploadQueue.Count() == 0) return;
  ProcessUXEventDataFileQueue();
}

void THubForwarder::ProcessUXEventDataFileQueue() {
  std::lock_guard<std::mutex> lock(FHub->Locks->UploadQueue);
  try {
    if (FUploadQueue.Count() == 0) return;
    while (auto entry = FUploadQueue.Take()) {
      if (!entry->FFormattedFileName) entry->FFormattedFileName = std::make_unique<TFormattedFileName>(entry->FFileName);
      const auto& name = *entry->FFormattedFileName;
      if (name.FIsValid && name.FFileNamePrefix == "DataOutput") {
        const bool delivered = UploadDataFileToSAOs(*entry);
        // A file requeued from the retry folder at start-up is done once delivered everywhere.
        if (delivered && fs::path(entry->FFileName).parent_path() == fs::path(FHub->RetryFolder))
          ForgetDeliveredRetryFile(entry->FFileName);
      }
      // Delivered, or kept by the retry cache: the queue's own copy has done its work.
      if (FJournal) FJournal->Remove(entry->FJournalPath);
    }
    ProcessRetryFileList();
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("ProcessFileQueue Error: ") + e.what() + "\r\n" + platform::CurrentCallStack(),
                                etError, 1);
  }
}

void THubForwarder::ForgetDeliveredRetryFile(const std::string& path) {
  std::error_code ec;
  if (fs::remove(path, ec)) {
    if (FCache) FCache->RemoveFromIndex(path);
    WriteErrorOrDiagnosticEntry("  Deleted Retry File: " + path, etDiagnostic, 1);
  } else if (fs::exists(path, ec)) {
    WriteErrorOrDiagnosticEntry("  Failed to Delete Retry File: " + path, etError, 1);
  }
}

// True when every delivery that was attempted succeeded.
bool THubForwarder::UploadDataFileToSAOs(TUXEventFileQueueEntry& entry) {
  const bool retry = FHub->Config->FLmrHubRetryFolderMaxFiles > 0;
  bool all = true;
  for (auto& [name, sao] : FHub->Config->FDataSAOs)
    if (!UploadDataFile(entry, *sao, retry)) all = false;
  return all;
}

bool THubForwarder::UploadDataFile(TUXEventFileQueueEntry& entry, TServerAddressObject& sao, bool retryOnFailure) {
  const auto& name = *entry.FFormattedFileName;
  if (sao.FDataFormat != name.FFileType || sao.FSAOEntryName != name.FFileNameSuffix) return true;
  bool ok;
  if (entry.FUnknownFormat) {
    UpdateStatsAndRetryOnFileUploadFailure(entry, sao, false);
    return false;
  }
  if (sao.FProtocol == "LmrHTTPServer")
    ok = UploadFileToLmrHTTPServer(entry, sao);
  else if (sao.FProtocol == "LOCALFILE")
    ok = UploadFileToLocalFile(entry, sao, FHub->DataFolder);
  else if (sao.FProtocol == "FILEAPPEND")
    ok = UploadFileToFileAppend(entry, sao, FHub->DataFolder);
  else
    return true;
  if (ok)
    UpdateStatsOnFileUploadSuccess(entry, sao);
  else
    UpdateStatsAndRetryOnFileUploadFailure(entry, sao, retryOnFailure);
  return ok;
}

bool THubForwarder::CommonStart(const TUXEventFileQueueEntry& entry, TServerAddressObject& sao,
                                const std::string& channel) {
  if (!sao.IsValid() || IsBlank(entry.FFileContent)) return true;
  const int period = FHub->Config->FLmrHubUploadFailureRecoveryPeriodForThisEndPoint;
  auto outage = FOutageStart.find(sao.FSAOEntryName);
  if (outage != FOutageStart.end() && period > 0 && (NowMs() - outage->second) / 1000 < period) {
    WriteErrorOrDiagnosticEntry(channel + " " + sao.FSAOEntryName + " address " + sao.AddressWithPort() +
                                    " in failure recovery period of " + std::to_string(period) + " secs.",
                                etDiagnostic, 1);
    return false;
  }
  return true;
}

bool THubForwarder::UploadFileToLmrHTTPServer(TUXEventFileQueueEntry& entry, TServerAddressObject& sao) {
  if (!sao.IsValid() || IsBlank(entry.FFileContent)) return true;
  if (!CommonStart(entry, sao, "HTTP data channel")) return false;
  bool result = true;
  std::string warning;
  const std::string named = NamedFileName(entry);
  try {
    std::string logonID;
    {
      TLmrEvent event;
      std::string error;
      event.FromJSON(entry.FFileContent, error);
      if (error.empty())
        logonID = event.LogonID("|");
      else
        WriteErrorOrDiagnosticEntry("UploadFileToLmrHTTPServer Error Extracting LogonID: " + error, etError, 1);
    }
    std::error_code ec;
    const std::string stamp = fs::exists(FHub->ConfigJSONFilePath, ec)
                                  ? std::to_string(ConvDateTimeToUTCEpochTimeMilli(GetFileLastWriteTime(FHub->ConfigJSONFilePath)))
                                  : "1";
    platform::THttpClientRequest rq;
    rq.Method = "POST";
    rq.Url = sao.FURL;
    rq.Query = {{"LogonID", logonID},
                {"LmrDataFile", entry.FFormattedFileName->FormatFileNameWithDate()},
                {"CurrentEndpointConfigTimestamp", stamp},
                {"TimeZoneBias", GetTimeZoneBias()}};
    rq.ContentType = "application/json; charset=utf-8";
    rq.Body = entry.FFileContent;
    rq.VerifyPeer = true;
    WriteErrorOrDiagnosticEntry("Uploading File: " + named + " to HTTP server: " + sao.FURL, etDiagnostic, 1);
    WriteErrorOrDiagnosticEntry("Uploading File Content: " + entry.FFileContent, etDiagnostic, 1);
    const platform::THttpClientResponse rs = platform::HttpRequest(rq);
    if (!rs.Transported) throw std::runtime_error(rs.Error);
    WriteErrorOrDiagnosticEntry("Post ResponseString: " + rs.Body, etDiagnostic, 1);
    WriteErrorOrDiagnosticEntry("Post ResponseText: " + rs.StatusLine, etDiagnostic, 1);
    if (rs.Status < 200 || rs.Status > 299) throw std::runtime_error(rs.StatusLine);
    if (ContainsNoCase(rs.StatusLine, "LmrServerRespConfigFile")) {
      const size_t eq = rs.StatusLine.find('=');
      const std::string text = eq == std::string::npos ? "" : rs.StatusLine.substr(eq + 1);
      std::string error;
      if (TLmrEndpointJSONConfig::ValidateConfigText(text, error)) {
        WriteFileWholeOrThrow(FHub->ConfigDownloadFilePath, text, 0600);
        WriteErrorOrDiagnosticEntry("Written new endpointconfig Name: " + FHub->ConfigDownloadFilePath, etDiagnostic, 1);
        WriteErrorOrDiagnosticEntry("Written new endpointconfig Content: " + text, etDiagnostic, 1);
      } else {
        WriteErrorOrDiagnosticEntry("Downloaded endpoint configuration is not valid and was dropped: " + error,
                                    etError, 1);
      }
    }
    if (ContainsNoCase(rs.StatusLine, "LmrServerStorageFull")) result = false;
    WriteErrorOrDiagnosticEntry("http response: " + rs.StatusLine, etDiagnostic, 1);
    WriteErrorOrDiagnosticEntry((result ? "Uploaded file: " : "Failed to upload file: ") + named +
                                    " to HTTP server: " + sao.FURL,
                                etDiagnostic, 1);
  } catch (const std::exception& e) {
    result = false;
    warning = "Warning: Cannot transfer data to the Lmr server: " + sao.FURL + " Error: " + e.what() + ")";
  }
  if (!warning.empty() && !FHub->TransferWarning) {
    FHub->TransferWarning = true;
    WriteErrorOrDiagnosticEntry(warning, etWarning, 1);
  } else if (warning.empty() && FHub->TransferWarning) {
    FHub->TransferWarning = false;
    WriteErrorOrDiagnosticEntry("Info: Data transfers to the Lmr server resumed: " + sao.FURL, etInformation, 1);
  }
  return result;
}

bool THubForwarder::UploadFileToLocalFile(TUXEventFileQueueEntry& entry, TServerAddressObject& sao,
                                          const std::string& dataFolder) {
  if (!sao.IsValid() || IsBlank(entry.FFileContent)) return true;
  if (!CommonStart(entry, sao, "Local File data channel")) return false;
  try {
    const std::string folder = TargetFolder(sao, dataFolder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const int count = GetFileCountInFolder(folder);
    if (count < 0 || count >= FHub->Config->FLmrHubDataFolderMaxFiles) return true;
    const std::string named = NamedFileName(entry);
    WriteErrorOrDiagnosticEntry("Copying file: " + named + " to Local File:" + folder + "/" + named, etDiagnostic, 1);
    if (!fs::is_directory(folder, ec)) {
      WriteErrorOrDiagnosticEntry("Expected folder: " + folder + " does not exist.", etError, 1);
      return false;  // nothing was written
    }
    const std::string path = (fs::path(folder) / fs::path(entry.FFileName).filename()).string();
    WriteFileWholeOrThrow(path, entry.FFileContent, 0600);
    WriteErrorOrDiagnosticEntry("Written file: " + entry.FFileName + " to Local File: " + path, etDiagnostic, 1);
    WriteErrorOrDiagnosticEntry("Saved file: " + named + " to Local File: " + path, etDiagnostic, 1);
    return true;
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("UploadDataFileToLocalFile Error: ") + e.what() + "\r\n" +
                                    platform::CurrentCallStack(),
                                etWarning, 1);
    return false;
  }
}

bool THubForwarder::UploadFileToFileAppend(TUXEventFileQueueEntry& entry, TServerAddressObject& sao,
                                           const std::string& dataFolder) {
  if (!sao.IsValid() || IsBlank(entry.FFileContent)) return true;
  if (!CommonStart(entry, sao, "Local File Append data channel")) return false;
  try {
    const std::string folder = TargetFolder(sao, dataFolder);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      WriteErrorOrDiagnosticEntry("Expected folder: " + folder + " does not exist.", etWarning, 1);
      return false;  // nothing was written
    }
    TFormattedFileName name(fs::path(entry.FFileName).filename().string());
    if (name.FDCAName.empty()) name.FDCAName = "LmrHub";
    if (!name.FIsValid || name.FEventType.empty()) {
      WriteErrorOrDiagnosticEntry("Invalid file name: " + NamedFileName(entry), etError, 1);
      return true;
    }
    name.FPID = "0000";
    const std::string appendFile = (fs::path(folder) / name.FormatFileNameWithName(sao.FSAOEntryName, "Appended")).string();
    WriteErrorOrDiagnosticEntry("Appending file: " + entry.FFileName + " to Local File:" + appendFile, etDiagnostic, 1);
    std::vector<std::string> lines;
    std::string line;
    for (char c : entry.FFileContent) {
      if (c == '\r' || c == '\n') {
        if (!line.empty()) lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) lines.push_back(line);
    size_t first = 0;
    if (fs::exists(appendFile, ec) && Lower(fs::path(entry.FFileName).extension().string()) == ".csv") first = 1;
    // Created readable by the hub's own account only: the lines hold titles and addresses.
    std::string text;
    for (size_t i = first; i < lines.size(); ++i)
      if (!IsBlank(lines[i])) text += lines[i] + "\r\n";
    std::string error;
    if (!AppendToFile(appendFile, text, 0600, error)) throw std::runtime_error(error);
    WriteErrorOrDiagnosticEntry("Appended file: " + entry.FFileName + " to Local File: " + appendFile, etDiagnostic, 1);
    return true;
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("UploadFileToFileAppend error: ") + "Exception" + " message: " + e.what(),
                                etWarning, 1);
    return false;
  }
}

void THubForwarder::UpdateStatsOnFileUploadSuccess(const TUXEventFileQueueEntry& entry, TServerAddressObject& sao) {
  sao.FLastGoodUpload = NowLocalDateTime();
  ++sao.FGoodUploadCount;
  FOutageStart.erase(sao.FSAOEntryName);
  FEventTypeStats.CountDataUpload(entry.FFormattedFileName->FEventType, true, sao.FLastGoodUpload);
  WriteErrorOrDiagnosticEntry("SAO Stats on File Upload Success: " + Lower(sao.FSAOEntryName) + ", " +
                                  FormatUploadDate(sao.FLastGoodUpload) + ", " + std::to_string(sao.FGoodUploadCount),
                              etDiagnostic, 1);
}

void THubForwarder::UpdateStatsAndRetryOnFileUploadFailure(TUXEventFileQueueEntry& entry, TServerAddressObject& sao,
                                                           bool retry) {
  sao.FLastFailedUpload = NowLocalDateTime();
  ++sao.FFailedUploadCount;
  // The recovery period runs from a failed attempt; skipped offers do not extend it.
  if (!FOutageStart.count(sao.FSAOEntryName) ||
      (NowMs() - FOutageStart[sao.FSAOEntryName]) / 1000 >= FHub->Config->FLmrHubUploadFailureRecoveryPeriodForThisEndPoint)
    FOutageStart[sao.FSAOEntryName] = NowMs();
  FEventTypeStats.CountDataUpload(entry.FFormattedFileName->FEventType, false, sao.FLastFailedUpload);
  if (retry) PlaceFileOnRetryQueue(entry, sao);
  WriteErrorOrDiagnosticEntry("SAO Stats on Data Upload Failure: " + Lower(sao.FSAOEntryName) + ", " +
                                  FormatUploadDate(sao.FLastGoodUpload) + ", " + std::to_string(sao.FFailedUploadCount),
                              etDiagnostic, 1);
}

void THubForwarder::PlaceFileOnRetryQueue(TUXEventFileQueueEntry& entry, TServerAddressObject& sao) {
  if (FHub->Config->FLmrHubRetryFolderMaxFiles <= 0 || !FCache) return;
  const std::string path =
      (fs::path(FHub->RetryFolder) / entry.FFormattedFileName->FormatFileNameWithDate(sao.FSAOEntryName)).string();
  FCache->AddFileToCache(path, entry.FFileContent, false);
}

void THubForwarder::ProcessRetryFileList() {
  if (!FCache) return;
  for (const std::string& path : FCache->IndexedPaths()) {
    TFileProps* props = FCache->Find(path);
    if (!props || NowMs() - props->TimeLastTried < 60000) continue;
    const TFileProps copy = *props;
    ProcessRetryFile(copy);
    if (TFileProps* still = FCache->Find(path)) still->TimeLastTried = NowMs();
  }
}

void THubForwarder::ProcessRetryFile(const TFileProps& props) {
  if (FHub->RetryFolder.empty()) return;
  try {
    const std::string path = props.FullFileName;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      FCache->RemoveFromIndex(path);
      WriteErrorOrDiagnosticEntry("  Removed Retry File from Cache Index: " + path, etDiagnostic, 2);
    }
    auto name = std::make_unique<TFormattedFileName>(path);
    if (!name->FIsValid) return;
    bool remove = false;
    auto it = FHub->Config->FDataSAOs.find(name->FFileNameSuffix);
    if (it == FHub->Config->FDataSAOs.end()) {
      WriteErrorOrDiagnosticEntry("OrphanedData RetryFileName=" + path + ", ComputerName=" + FHub->ComputerName, etError, 1);
      remove = true;
    } else if (it->second->FGoodUploadCount > 0) {
      TUXEventFileQueueEntry entry;
      entry.FFileName = path;
      entry.FFileContent = ReadFileWholeOrThrow(path);
      entry.FFormattedFileName = std::move(name);
      remove = UploadDataFile(entry, *it->second, false);
    }
    if (remove && fs::exists(path, ec)) {
      if (fs::remove(path, ec)) {
        FCache->RemoveFromIndex(path);
        WriteErrorOrDiagnosticEntry("  Deleted Retry File: " + path, etDiagnostic, 1);
      } else {
        WriteErrorOrDiagnosticEntry("  Failed to Delete Retry File: " + path, etError, 1);
      }
    }
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("ProcessRetryFile Error: ") + e.what() + "\r\n" + platform::CurrentCallStack(),
                                etError, 1);
  }
}

void THubForwarder::PopulateUXEventDataFileQueueFromFolders() {
  try {
    UOutputDebugString("PopulateQueueFromFolders - Started Retry Folder");
    PopulateUXEventDataFileQueueWithExistingFiles(FHub->RetryFolder);
    UOutputDebugString("PopulateQueueFromFolders - Completed Retry Folder");
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("PopulateFileQueueFromFolders Error: ") + e.what() + "\r\n" +
                                    platform::CurrentCallStack(),
                                etError, 1);
  }
}

// Files the listener had answered "OK" for when the hub last ended without delivering them.
void THubForwarder::PopulateUXEventDataFileQueueFromJournal() {
  if (!FJournal) return;
  try {
    for (auto& file : FJournal->ReadAll()) {
      auto entry = std::make_unique<TUXEventFileQueueEntry>();
      entry->FFileName = file.FileName;
      entry->FFormattedFileName = std::make_unique<TFormattedFileName>(file.FileName);
      entry->FFileContent = std::move(file.Content);
      entry->FJournalPath = file.Path;
      FUploadQueue.Add(std::move(entry));
      WriteErrorOrDiagnosticEntry("Added file to queue: " + file.Path, etDiagnostic, 1);
    }
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("PopulateQueueFromJournal Error: ") + e.what(), etError, 1);
  }
}

void THubForwarder::PopulateUXEventDataFileQueueWithExistingFiles(const std::string& folder) {
  try {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return;
    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(folder))
      if (f.is_regular_file()) files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    for (const std::string& path : files) {
      auto entry = std::make_unique<TUXEventFileQueueEntry>();
      entry->FFileName = path;
      entry->FFormattedFileName = std::make_unique<TFormattedFileName>(path);
      entry->FFileContent = ReadFileWholeOrThrow(path);
      FUploadQueue.Add(std::move(entry));
      WriteErrorOrDiagnosticEntry("Added file to queue: " + path, etDiagnostic, 1);
    }
  } catch (const std::exception& e) {
    WriteErrorOrDiagnosticEntry(std::string("PopulateQueueWithExistingFiles Error: ") + e.what() + "\r\n" +
                                    platform::CurrentCallStack(),
                                etError, 1);
  }
}

void THubForwarder::Stop(THubState& hub) {
  KeepHub(FHub, hub);
  std::lock_guard<std::mutex> lock(hub.Locks->UploadQueue);
  try {
    // What the hub answered "OK" for and has not delivered waits in the retry folder.
    while (auto entry = FUploadQueue.Take()) {
      if (!entry->FFormattedFileName || entry->FUnknownFormat) continue;
      if (fs::path(entry->FFileName).parent_path() == fs::path(hub.RetryFolder)) continue;  // already there
      const std::string path =
          (fs::path(hub.RetryFolder) / entry->FFormattedFileName->FormatFileNameWithDate()).string();
      bool kept = false;
      if (hub.Config->FLmrHubRetryFolderMaxFiles > 0 && FCache) kept = FCache->AddFileToCache(path, entry->FFileContent, false);
      if (kept) {
        if (FJournal) FJournal->Remove(entry->FJournalPath);
      } else if (entry->FJournalPath.empty()) {
        WriteErrorOrDiagnosticEntry("Stop: data file could not be kept in the retry folder: " + path, etWarning, 1);
      }  // else it stays in the queue's folder and is queued again at the next start
    }
  } catch (const std::exception& e) {
    ReportException("THubForwarder.Stop", e);
  }
}

}  // namespace lmr
