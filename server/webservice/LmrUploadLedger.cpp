#include "LmrUploadLedger.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Debug.h"
#include "LmrLib.h"
#include "LmrStagingFile.h"

namespace fs = std::filesystem;

namespace lmr {

namespace {

constexpr int64_t kMsPerHour = 3600000;
constexpr const char* kSuffix = ".keys";

uint64_t HexWord(std::string_view hex) {
  uint64_t v = 0;
  std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
  return v;
}

}  // namespace

TLmrUploadLedger::TKey TLmrUploadLedger::KeyOf(std::string_view dataFileName, std::string_view row) {
  std::string text(dataFileName);
  text += '\n';
  text += row;
  return KeyOfRow(text);
}

TLmrUploadLedger::TKey TLmrUploadLedger::KeyOfRow(std::string_view row) {
  const std::string hex = GetSHA256Hash(std::string(row));
  return {HexWord(std::string_view(hex).substr(0, 16)), HexWord(std::string_view(hex).substr(16, 16))};
}

std::vector<std::string_view> TLmrUploadLedger::StagingFileRows(std::string_view text) {
  return StagingRowTexts(text);
}

TLmrUploadLedger::~TLmrUploadLedger() {
  if (FFile >= 0) ::close(FFile);
}

std::string TLmrUploadLedger::HourFile(int64_t hour) const {
  return (fs::path(FFolder) / (std::to_string(hour) + kSuffix)).string();
}

bool TLmrUploadLedger::Open(const std::string& folder, int maxAgeHours, int64_t nowUtcMs) {
  std::lock_guard<std::mutex> lock(FLock);
  FFolder = folder;
  FMaxAgeHours = std::max(1, maxAgeHours);
  const int64_t now = nowUtcMs / kMsPerHour;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    WriteErrorOrDiagnosticEntry("TLmrUploadLedger.Open Warning: cannot create " + folder + ": " + ec.message(),
                                etWarning, 1);
    FFolder.clear();
    return false;
  }
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= std::strlen(kSuffix) || entry.path().extension() != kSuffix) continue;
    int64_t hour = 0;
    const std::string stem = entry.path().stem().string();
    auto [p, err] = std::from_chars(stem.data(), stem.data() + stem.size(), hour);
    if (err != std::errc() || p != stem.data() + stem.size()) continue;
    if (hour < now - FMaxAgeHours) {
      fs::remove(entry.path(), ec);
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    THour& h = FHours[hour];
    for (size_t i = 0; i + sizeof(TKey) <= bytes.size(); i += sizeof(TKey)) {
      TKey k;
      std::memcpy(k.data(), bytes.data() + i, sizeof(TKey));
      h.Open.insert(k);
    }
  }
  ExpireLocked(nowUtcMs);
  return true;
}

void TLmrUploadLedger::AddStagingFileRows(std::string_view text, int64_t /*nowUtcMs*/) {
  std::lock_guard<std::mutex> lock(FLock);
  for (std::string_view row : StagingFileRows(text)) FStagedRows.insert(KeyOfRow(row));
}

bool TLmrUploadLedger::ContainsLocked(const TKey& key) const {
  for (const auto& [hour, h] : FHours)
    if (h.Open.count(key) || std::binary_search(h.Sealed.begin(), h.Sealed.end(), key)) return true;
  return false;
}

bool TLmrUploadLedger::Contains(const TKey& key) const {
  std::lock_guard<std::mutex> lock(FLock);
  return ContainsLocked(key);
}

void TLmrUploadLedger::AddLocked(const TKey& key, int64_t nowUtcMs, bool write) {
  const int64_t hour = nowUtcMs / kMsPerHour;
  FHours[hour].Open.insert(key);
  if (!write || FFolder.empty()) return;
  if (FFileHour != hour) {
    if (FFile >= 0) ::close(FFile);
    FFile = ::open(HourFile(hour).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    FFileHour = hour;
  }
  // One write of the whole key: a stop never leaves half of one.
  if (FFile < 0 || ::write(FFile, key.data(), sizeof(TKey)) != static_cast<ssize_t>(sizeof(TKey)))
    WriteErrorOrDiagnosticEntry("TLmrUploadLedger Warning: cannot write " + HourFile(hour), etWarning, 1);
}

TLmrUploadLedger::TClaim TLmrUploadLedger::Claim(const TKey& key, std::string_view row) {
  std::unique_lock<std::mutex> lock(FLock);
  if (!FStagedRows.empty() && !row.empty() && FStagedRows.count(KeyOfRow(row))) return TClaim::Repeat;
  for (;;) {
    if (ContainsLocked(key)) return TClaim::Repeat;
    if (!FInFlight.count(key)) break;
    FDone.wait(lock);
  }
  FInFlight.insert(key);
  return TClaim::New;
}

void TLmrUploadLedger::Done(const TKey& key, bool stored, int64_t nowUtcMs) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FInFlight.erase(key);
    if (stored) AddLocked(key, nowUtcMs, true);
  }
  FDone.notify_all();
}

void TLmrUploadLedger::Expire(int64_t nowUtcMs) {
  std::lock_guard<std::mutex> lock(FLock);
  ExpireLocked(nowUtcMs);
}

void TLmrUploadLedger::ExpireLocked(int64_t nowUtcMs) {
  const int64_t now = nowUtcMs / kMsPerHour;
  for (auto it = FHours.begin(); it != FHours.end();) {
    if (it->first < now - FMaxAgeHours) {
      if (!FFolder.empty()) {
        std::error_code ec;
        fs::remove(HourFile(it->first), ec);
      }
      it = FHours.erase(it);
      continue;
    }
    THour& h = it->second;
    if (it->first < now && !h.Open.empty()) {  // a finished hour keeps its keys compactly
      h.Sealed.insert(h.Sealed.end(), h.Open.begin(), h.Open.end());
      std::sort(h.Sealed.begin(), h.Sealed.end());
      h.Open = {};
    }
    ++it;
  }
}

size_t TLmrUploadLedger::Size() const {
  std::lock_guard<std::mutex> lock(FLock);
  size_t n = 0;
  for (const auto& [hour, h] : FHours) n += h.Open.size() + h.Sealed.size();
  return n;
}

}  // namespace lmr
