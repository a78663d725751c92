#include "LmrUploadLedger.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Debug.h"
#include "LmrLib.h"
#include "LmrLibFiles.h"
#include "LmrStagingFile.h"

namespace fs = std::filesystem;

namespace lmr {

namespace {

constexpr int64_t kMsPerHour = 3600000;
constexpr const char* kSuffix = ".keys";

// The first 16 bytes of the SHA-256 of the parts, read as two big-endian words (the same words
// as the first 32 hex digits of the digest); {0, 0} when the digest fails.
TLmrUploadLedger::TKey Sha256Key(std::initializer_list<std::string_view> parts) {
  struct TContext {
    EVP_MD_CTX* Ctx = EVP_MD_CTX_new();
    ~TContext() { EVP_MD_CTX_free(Ctx); }
  };
  thread_local TContext context;  // one digest context per thread, used again for every key
  // fetched once: a digest named at each start is looked up in the provider tables every time
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  bool ok = context.Ctx && sha256 && EVP_DigestInit_ex2(context.Ctx, sha256, nullptr) == 1;
  for (std::string_view part : parts) ok = ok && EVP_DigestUpdate(context.Ctx, part.data(), part.size()) == 1;
  ok = ok && EVP_DigestFinal_ex(context.Ctx, digest, &length) == 1 && length >= 16;
  TLmrUploadLedger::TKey key{0, 0};
  if (!ok) return key;
  for (int w = 0; w < 2; ++w)
    for (int i = 0; i < 8; ++i) key[w] = (key[w] << 8) | digest[w * 8 + i];
  return key;
}

}  // namespace

TLmrUploadLedger::TKey TLmrUploadLedger::KeyOf(std::string_view dataFileName, std::string_view row) {
  return Sha256Key({dataFileName, "\n", row});
}

TLmrUploadLedger::TKey TLmrUploadLedger::KeyOfRow(std::string_view row) { return Sha256Key({row}); }

std::vector<std::string_view> TLmrUploadLedger::StagingFileRows(std::string_view text) {
  return StagingRowTexts(text);
}

TLmrUploadLedger::~TLmrUploadLedger() {
  WriteQueuedKeys();
  CloseOpenFile(FFile);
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
    std::string bytes, error;
    ReadFileWhole(entry.path().string(), bytes, error);  // an unreadable hour file counts as empty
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
  FHasStagedRows = !FStagedRows.empty();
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

void TLmrUploadLedger::AddLocked(const TKey& key, int64_t nowUtcMs) { FHours[nowUtcMs / kMsPerHour].Open.insert(key); }

void TLmrUploadLedger::WriteKey(const TKey& key, int64_t nowUtcMs) {
  std::lock_guard<std::mutex> lock(FFileLock);
  FQueued.emplace_back(nowUtcMs / kMsPerHour, key);
  WriteQueuedLocked();
}

void TLmrUploadLedger::QueueKeyWrite(const TKey& key, int64_t nowUtcMs) {
  constexpr size_t kMostQueued = 256;
  std::lock_guard<std::mutex> lock(FFileLock);
  if (FQueued.capacity() < kMostQueued) FQueued.reserve(kMostQueued);
  FQueued.emplace_back(nowUtcMs / kMsPerHour, key);
  if (FQueued.size() >= kMostQueued) WriteQueuedLocked();
}

void TLmrUploadLedger::WriteQueuedKeys() {
  std::lock_guard<std::mutex> lock(FFileLock);
  WriteQueuedLocked();
}

void TLmrUploadLedger::WriteQueuedLocked() {
  if (FFolder.empty()) {
    FQueued.clear();
    return;
  }
  std::vector<unsigned char> bytes;
  for (size_t first = 0; first < FQueued.size();) {
    const int64_t hour = FQueued[first].first;
    size_t end = first;
    bytes.clear();
    for (; end < FQueued.size() && FQueued[end].first == hour; ++end) {
      const auto* k = reinterpret_cast<const unsigned char*>(FQueued[end].second.data());
      bytes.insert(bytes.end(), k, k + sizeof(TKey));
    }
    first = end;
    if (FFileHour != hour) {
      CloseOpenFile(FFile);
      FFile = OpenFileForAppends(HourFile(hour), 0600);
      FFileHour = hour;
    }
    // Whole keys only: a write cut short is cut back, so a stop never leaves half of one.
    if (!AppendWholeToOpenFile(FFile, bytes.data(), bytes.size())) {
      WriteErrorOrDiagnosticEntry("TLmrUploadLedger Warning: cannot write " + HourFile(hour), etWarning, 1);
    }
  }
  FQueued.clear();
}

TLmrUploadLedger::TClaim TLmrUploadLedger::Claim(const TKey& key, std::string_view row) {
  // The rows found in staging files at start are only read from then on (set before any claim).
  if (FHasStagedRows && !row.empty() && FStagedRows.count(KeyOfRow(row))) return TClaim::Repeat;
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    if (ContainsLocked(key)) return TClaim::Repeat;
    if (!FInFlight.count(key)) break;
    FDone.wait(lock);
  }
  FInFlight.insert(key);
  return TClaim::New;
}

void TLmrUploadLedger::Done(const TKey& key, bool stored, int64_t nowUtcMs, bool writeKey) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FInFlight.erase(key);
    if (stored) AddLocked(key, nowUtcMs);
  }
  FDone.notify_all();
  if (stored && writeKey) WriteKey(key, nowUtcMs);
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
