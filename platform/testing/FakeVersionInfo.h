#pragma once
#include <map>
#include <string>

#include "VersionInfo.h"

namespace lmr::platform::testing {

class TFakeVersionInfo final : public IVersionInfo {
public:
  bool FileVersionStrings(const std::string& path, TVersionStrings& out) override {
    auto it = FFiles.find(path);
    if (it == FFiles.end()) return false;
    out = it->second;
    return true;
  }
  bool AppVersion(int& major, int& minor, int& release, int& build) override {
    if (!FHasAppVersion) return false;
    major = FVersion[0];
    minor = FVersion[1];
    release = FVersion[2];
    build = FVersion[3];
    return true;
  }

  std::map<std::string, TVersionStrings> FFiles;
  bool FHasAppVersion = true;
  int FVersion[4] = {1, 2, 3, 4};
};

}  // namespace lmr::platform::testing
