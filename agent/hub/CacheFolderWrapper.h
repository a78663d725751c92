#pragma once
// The retry cache: a folder of output files whose delivery failed, with an index of its files.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LmrDateConvLib.h"

namespace lmr::platform {
class IClock;
}

namespace lmr {

class TLmrEndpointJSONConfig;

struct TFileProps {
  std::string FullFileName;
  std::string FilePath;
  std::string FileName;
  int64_t FileSize = -1;
  TDateTime TimeCreated = 0;
  int64_t TimeQueued = 0;     // UTC ms
  int64_t TimeLastTried = 0;  // UTC ms
};

class TCacheFolderWrapper {
public:
  TCacheFolderWrapper(const std::string& folder, bool refreshIndex, const TLmrEndpointJSONConfig* config,
                      const platform::IClock& clock);

  void RefreshCacheFileIndex();
  bool AddFileToCache(const std::string& path, const std::string& content, bool overwrite);
  bool AddFileToCacheIndex(const std::string& path);
  void RemoveFromIndex(const std::string& path) { FCacheFileIndex.erase(path); }
  bool IsIndexed(const std::string& path) const { return FCacheFileIndex.count(path) != 0; }
  TFileProps* Find(const std::string& path);
  std::vector<std::string> IndexedPaths() const;
  size_t Count() const { return FCacheFileIndex.size(); }
  const std::string& Folder() const { return FCacheFolderPath; }

private:
  const TLmrEndpointJSONConfig* FLmrEndpointConfig;
  const platform::IClock& FClock;
  std::string FCacheFolderPath;
  int64_t FCacheFolderMaxFiles = 0;
  std::map<std::string, std::unique_ptr<TFileProps>> FCacheFileIndex;
};

}  // namespace lmr
