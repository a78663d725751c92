#include "ReplayIconCache.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "Debug.h"
#include "LmrLibFiles.h"

namespace lmr {

namespace fs = std::filesystem;

namespace {

// One lock for the cache folders, their icon index and the not-found lists of this process.
std::mutex& CacheLock() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::map<std::string, std::string>>& IconIndex() {  // folder -> lower name -> path
  static std::map<std::string, std::map<std::string, std::string>> index;
  return index;
}
std::map<std::string, std::vector<std::string>>& NotFoundLists() {  // list file -> entries
  static std::map<std::string, std::vector<std::string>> lists;
  return lists;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

void UnpackArchive(const fs::path& archive, const fs::path& target) {
  int err = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &err);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string msg = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw std::runtime_error(archive.string() + ": " + msg);
  }
  struct TClose {
    zip_t* Z;
    ~TClose() { zip_discard(Z); }
  } closer{za};
  fs::create_directories(target);
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
    std::string rel;
    if (!SafeArchiveEntryPath(st.name, rel)) {
      WriteErrorOrDiagnosticEntry(std::string("TLmrUserSessionReplayForm.SearchForIconZipArchivesAndStoreInIconCache "
                                              "Unzip Warning: entry outside its folder skipped: ") + st.name,
                                  etWarning, 1);
      continue;
    }
    const fs::path dest = target / rel;
    const std::string name = st.name;
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
      fs::create_directories(dest);
      continue;
    }
    fs::create_directories(dest.parent_path());
    zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (!zf) throw std::runtime_error(archive.string() + ": " + zip_strerror(za));
    std::string data;
    char buf[65536];
    zip_int64_t got;
    while ((got = zip_fread(zf, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(got));
    zip_fclose(zf);
    if (got < 0) throw std::runtime_error(archive.string() + ": cannot read " + name);
    WriteFileWholeOrThrow(dest.string(), data, 0644);
  }
}

}  // namespace

bool SafeArchiveEntryPath(const std::string& entryName, std::string& relative) {
  relative.clear();
  if (entryName.empty() || entryName[0] == '/' || entryName[0] == '\\') return false;
  if (entryName.size() > 1 && entryName[1] == ':') return false;
  std::string part;
  size_t parts = 0;
  auto take = [&]() {
    if (part.empty() || part == "." || part == "..") return false;
    if (!relative.empty()) relative += '/';
    relative += part;
    part.clear();
    ++parts;
    return true;
  };
  for (size_t i = 0; i < entryName.size(); ++i) {
    const char c = entryName[i];
    if (c == '\0') return false;
    if (c == '/' || c == '\\') {
      if (!take()) return false;
    } else {
      part += c;
    }
  }
  if (!part.empty() && !take()) return false;
  return parts > 0;
}

TLmrReplayIconCache::TLmrReplayIconCache(std::string cacheFolder) : FFolder(std::move(cacheFolder)) {
  std::lock_guard<std::mutex> lock(CacheLock());
  std::error_code ec;
  fs::create_directories(FFolder, ec);
  auto& lists = NotFoundLists();
  if (!lists.count(NotFoundListFile())) {
    std::vector<std::string> entries;
    std::ifstream in(NotFoundListFile());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) entries.push_back(line);
    }
    lists[NotFoundListFile()] = std::move(entries);
  }
}

int TLmrReplayIconCache::SearchForIconZipArchivesAndStoreInIconCache(const std::string& programFolder) {
  std::lock_guard<std::mutex> lock(CacheLock());
  int unpacked = 0;
  std::vector<fs::path> archives;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(programFolder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && name.rfind("IconArchive", 0) == 0 && name.size() > 15 &&
        Lower(name.substr(name.size() - 4)) == ".zip")
      archives.push_back(it->path());
  }
  std::sort(archives.begin(), archives.end());
  for (const auto& archive : archives) {
    try {
      UnpackArchive(archive, fs::path(FFolder) / archive.filename());
      ++unpacked;
    } catch (const std::exception& e) {
      WriteErrorOrDiagnosticEntry(
          std::string("TLmrUserSessionReplayForm.SearchForIconZipArchivesAndStoreInIconCache Unzip Warning: ") + e.what(),
          etWarning, 1);
    }
  }
  IconIndex().erase(FFolder);
  return unpacked;
}

bool TLmrReplayIconCache::GetExeIcon(const std::string& exeName, std::string& iconBytes) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(CacheLock());
    auto& index = IconIndex();
    auto found = index.find(FFolder);
    if (found == index.end()) {
      std::map<std::string, std::string> names;
      std::vector<fs::path> files;
      std::error_code ec;
      for (fs::recursive_directory_iterator it(FFolder, fs::directory_options::skip_permission_denied, ec), end;
           !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && Lower(it->path().extension().string()) == ".ico") files.push_back(it->path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files) names.emplace(Lower(f.filename().string()), f.string());
      found = index.emplace(FFolder, std::move(names)).first;
    }
    auto icon = found->second.find(Lower(exeName + ".ico"));
    if (icon == found->second.end()) return false;
    path = icon->second;
  }
  std::string error;
  return ReadFileWhole(path, iconBytes, error);
}

void TLmrReplayIconCache::AddToIconsNotFoundList(const std::string& computerName, const std::string& exePath) {
  const std::string entry = computerName + "\\\\" + exePath;
  std::lock_guard<std::mutex> lock(CacheLock());
  auto& list = NotFoundLists()[NotFoundListFile()];
  if (std::find(list.begin(), list.end(), entry) != list.end()) return;
  list.push_back(entry);
  std::string text;
  for (const auto& e : list) text += e + "\n";
  if (std::string error; !WriteFileWhole(NotFoundListFile(), text, 0644, error))
    WriteErrorOrDiagnosticEntry("TLmrUserSessionReplayForm.GetExeIcon Error: cannot save " + NotFoundListFile(),
                                etError, 1);
}

std::vector<std::string> TLmrReplayIconCache::IconsNotFoundList() {
  std::lock_guard<std::mutex> lock(CacheLock());
  return NotFoundLists()[NotFoundListFile()];
}

}  // namespace lmr
