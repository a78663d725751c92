#pragma once
#include <string>

namespace lmr::platform {

class ICommandRunner;

// The version strings of an executable, in the order of a Windows version resource.
struct TVersionStrings {
  std::string CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, LegalTrademarks,
      OriginalFileName, ProductName, ProductVersion, Comments, PrivateBuild, SpecialBuild;
};

class IVersionInfo {
public:
  virtual ~IVersionInfo() = default;
  // False when the file has no version we can name.
  virtual bool FileVersionStrings(const std::string& path, TVersionStrings& out) = 0;
  // The running program's version numbers; false when it has none.
  virtual bool AppVersion(int& major, int& minor, int& release, int& build) = 0;
};

// Our own binaries (the running program and files beside it named like it or our programs) carry the
// build's version; any other file the version of the Debian package that owns it (cached per path).
class TLinuxVersionInfo final : public IVersionInfo {
public:
  explicit TLinuxVersionInfo(ICommandRunner& runner);
  bool FileVersionStrings(const std::string& path, TVersionStrings& out) override;
  bool AppVersion(int& major, int& minor, int& release, int& build) override;

private:
  ICommandRunner& FRunner;
};

// The build's version as "major.minor.release.build".
std::string BuildVersionText();

IVersionInfo& SystemVersionInfo();

}  // namespace lmr::platform
