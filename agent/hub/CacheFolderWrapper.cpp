#include "CacheFolderWrapper.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Clock.h"
#include "Debug.h"
#include "LmrAgentLib.h"
#include "LmrEndpointJSONConfig.h"
#include "LmrLibFiles.h"

namespace lmr {

namespace fs = std::filesystem;

TCacheFolderWrapper::TCacheFolderWrapper(const std::string& folder, bool refreshIndex,
                                         const TLmrEndpointJSONConfig* config, const platform::IClock& clock)
    : FLmrEndpointConfig(config), FClock(clock) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) UOutputDebugString("CacheFolderWrapper - Cannot find or create cache folder: " + folder + " Error: " + ec.message());
  FCacheFolderPath = folder;
  FCacheFolderMaxFiles = FLmrEndpointConfig ? FLmrEndpointConfig->FLmrHubRetryFolderMaxFiles : 0;
  if (refreshIndex) RefreshCacheFileIndex();
}

void TCacheFolderWrapper::RefreshCacheFileIndex() {
  if (FCacheFolderPath.empty()) return;
  try {
    FCacheFileIndex.clear();
    for (const auto& entry : fs::directory_iterator(FCacheFolderPath))
      if (entry.is_regular_file()) AddFileToCacheIndex(entry.path().string());
  } catch (const std::exception& e) {
    UOutputDebugString(std::string("PolpulateCacheFileIndex ") + "Exception" + " error raised, with message : " + e.what());
  }
}

bool TCacheFolderWrapper::AddFileToCacheIndex(const std::string& path) {
  if (FCacheFolderPath.empty()) return true;
  FCacheFileIndex.erase(path);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  auto props = std::make_unique<TFileProps>();
  props->FullFileName = path;
  props->FilePath = fs::path(path).parent_path().string();
  props->FileName = fs::path(path).filename().string();
  props->FileSize = GetFileSize64(path);
  props->TimeCreated = GetFileCreationTime(path);
  props->TimeQueued = props->TimeLastTried = FClock.NowUtcMs();
  FCacheFileIndex[path] = std::move(props);
  UOutputDebugString("Added file name to cache index: " + path);
  return true;
}

bool TCacheFolderWrapper::AddFileToCache(const std::string& path, const std::string& content, bool overwrite) {
  if (FCacheFolderPath.empty()) return true;
  try {
    const std::string target = (fs::path(FCacheFolderPath) / fs::path(path).filename()).string();
    std::error_code ec;
    const bool exists = fs::exists(target, ec);
    if ((exists && !overwrite) || static_cast<int64_t>(FCacheFileIndex.size()) >= FCacheFolderMaxFiles) return false;
    // Event files hold titles and addresses: readable by the hub's own account only; queued data
    // must survive a power cut.
    WriteFileWholeOrThrow(target, content, 0600, TFolderSync::Yes);
    UOutputDebugString("Copied file to cache: " + path);
    AddFileToCacheIndex(target);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TFileProps* TCacheFolderWrapper::Find(const std::string& path) {
  auto it = FCacheFileIndex.find(path);
  return it == FCacheFileIndex.end() ? nullptr : it->second.get();
}

std::vector<std::string> TCacheFolderWrapper::IndexedPaths() const {
  std::vector<std::string> paths;
  for (const auto& [path, props] : FCacheFileIndex) paths.push_back(path);
  return paths;
}

}  // namespace lmr
