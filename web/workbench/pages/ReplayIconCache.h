#pragma once
// Executable icons of the replay: icon archives unpacked into the icon cache folder, icon look-up by
// executable name, and the list of executables still without an icon. One cache per process; every
// operation is guarded, so sessions may use it at the same time.
#include <string>
#include <vector>

namespace lmr {

class TLmrReplayIconCache {
public:
  // cacheFolder: <data folder>/IconFileCache (created when missing).
  explicit TLmrReplayIconCache(std::string cacheFolder);

  // Unpacks every "IconArchive*.zip" below programFolder into <cache>/<archive file name>/. An archive
  // that cannot be unpacked is skipped with a warning; entries that would land outside their folder
  // are skipped. The number of archives unpacked.
  int SearchForIconZipArchivesAndStoreInIconCache(const std::string& programFolder);

  // The first "<exe name>.ico" (name compared ignoring case) in the cache folder or below it.
  bool GetExeIcon(const std::string& exeName, std::string& iconBytes);

  // Adds computer + "\\" + path when not yet listed and saves IconsNotFoundList.txt (one a line).
  void AddToIconsNotFoundList(const std::string& computerName, const std::string& exePath);
  std::vector<std::string> IconsNotFoundList();

  const std::string& Folder() const { return FFolder; }
  std::string NotFoundListFile() const { return FFolder + "/IconsNotFoundList.txt"; }

private:
  std::string FFolder;
};

// True when a zip entry name stays inside its folder (no absolute path, drive, ".." or empty part);
// relative gets the entry's path with "/" separators.
bool SafeArchiveEntryPath(const std::string& entryName, std::string& relative);

}  // namespace lmr
