#include "UploadJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Debug.h"
#include "LmrLibFiles.h"

namespace lmr {

namespace fs = std::filesystem;

namespace {

constexpr char kSeparator = '_';
constexpr const char* kTempSuffix = ".part";  // temporary files of earlier versions

}  // namespace

TUploadJournal::TUploadJournal(std::string folder, uint64_t firstSequence)
    : FFolder(std::move(folder)), FSequence(firstSequence) {
  std::error_code ec;
  fs::create_directories(FFolder, ec);
  fs::permissions(FFolder, fs::perms::owner_all, fs::perm_options::replace, ec);
  // Never reuse the number of a file still waiting from an earlier run.
  for (const auto& f : fs::directory_iterator(FFolder, ec)) {
    const std::string name = f.path().filename().string();
    const auto sep = name.find(kSeparator);
    if (sep == std::string::npos) continue;
    const uint64_t n = std::strtoull(name.substr(0, sep).c_str(), nullptr, 10);
    if (n >= FSequence) FSequence = n + 1;
  }
}

std::string TUploadJournal::Write(const std::string& fileName, const std::string& content, std::string& error) {
  char seq[32];
  std::snprintf(seq, sizeof seq, "%020llu", static_cast<unsigned long long>(FSequence++));
  const std::string path = FFolder + "/" + seq + kSeparator + fs::path(fileName).filename().string();
  // Answered "OK" only once the file and its name are on disk.
  if (!WriteFileWhole(path, content, 0600, error, TFolderSync::Yes)) return {};
  return path;
}

void TUploadJournal::Remove(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  if (!fs::remove(path, ec) && ec)
    WriteErrorOrDiagnosticEntry("Failed to delete queued data file: " + path + " " + ec.message(), etError, 1);
}

std::vector<TJournalFile> TUploadJournal::ReadAll() const {
  std::vector<TJournalFile> files;
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(FFolder, ec)) {
    if (!f.is_regular_file(ec)) continue;
    const std::string name = f.path().filename().string();
    if (IsWholeFileTempName(name) || (name.size() > std::strlen(kTempSuffix) &&
                                      name.compare(name.size() - std::strlen(kTempSuffix), std::string::npos,
                                                   kTempSuffix) == 0)) {
      fs::remove(f.path(), ec);  // never renamed into place: never answered "OK"
      continue;
    }
    const auto sep = name.find(kSeparator);
    if (sep == std::string::npos || sep + 1 >= name.size()) continue;
    std::string text, error;
    if (!ReadFileWhole(f.path().string(), text, error)) continue;
    files.push_back({f.path().string(), name.substr(sep + 1), std::move(text)});
  }
  std::sort(files.begin(), files.end(), [](const TJournalFile& a, const TJournalFile& b) { return a.Path < b.Path; });
  return files;
}

}  // namespace lmr
