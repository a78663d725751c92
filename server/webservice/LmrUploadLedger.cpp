#include "LmrUploadLedger.h"

#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>

#include "Debug.h"
#include "LmrLib.h"
#include "LmrLibFiles.h"
#include "LmrStagingFile.h"

namespace fs = std::filesystem;

namespace lmr {

namespace {

constexpr int64_t kMsPerHour = 3600000;
constexpr const char* kSuffix = ".keys";

// Word by word: std::array's own comparisons end in a call to memcmp.
bool Same(const TLmrUploadLedger::TKey& a, const TLmrUploadLedger::TKey& b) { return a[0] == b[0] && a[1] == b[1]; }
bool IsZero(const TLmrUploadLedger::TKey& k) { return (k[0] | k[1]) == 0; }
bool Less(const TLmrUploadLedger::TKey& a, const TLmrUploadLedger::TKey& b) {
  return a[0] != b[0] ? a[0] < b[0] : a[1] < b[1];
}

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

// The two words folded and spread (the finaliser of SplitMix64): the shard takes the low bits, the
// hash set the top ones, so the keys of one shard still spread over its set.
uint64_t TLmrUploadLedger::Mix(const TKey& key) {
  uint64_t x = key[0] ^ (key[1] * 0x9E3779B97F4A7C15ULL);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

size_t TLmrUploadLedger::TKeySet::SlotOf(const TKey& key) const {
  return FShift >= 64 ? 0 : static_cast<size_t>(Mix(key) >> FShift);
}

bool TLmrUploadLedger::TKeySet::Contains(const TKey& key) const {
  if (IsZero(key)) return FHasZero;
  if (FCount == 0) return false;
  const size_t mask = FSlots.size() - 1;
  for (size_t i = SlotOf(key);; i = (i + 1) & mask) {
    if (Same(FSlots[i], key)) return true;
    if (IsZero(FSlots[i])) return false;
  }
}

void TLmrUploadLedger::TKeySet::Insert(const TKey& key) {
  if (IsZero(key)) {
    FHasZero = true;
    return;
  }
  if ((FCount + 1) * 2 > FSlots.size()) {  // at most half full: a miss ends after a few slots
    std::vector<TKey> old(std::max<size_t>(16, FSlots.size() * 2), TKey{0, 0});
    old.swap(FSlots);
    FShift = 64 - std::countr_zero(FSlots.size());
    FCount = 0;
    for (const TKey& k : old)
      if (!IsZero(k)) Insert(k);
  }
  const size_t mask = FSlots.size() - 1;
  for (size_t i = SlotOf(key);; i = (i + 1) & mask) {
    if (Same(FSlots[i], key)) return;
    if (IsZero(FSlots[i])) {
      FSlots[i] = key;
      ++FCount;
      return;
    }
  }
}

void TLmrUploadLedger::TKeySet::AppendTo(std::vector<TKey>& keys) const {
  keys.reserve(keys.size() + Size());
  if (FHasZero) keys.push_back(TKey{0, 0});
  for (const TKey& k : FSlots)
    if (!IsZero(k)) keys.push_back(k);
}

bool TLmrUploadLedger::TSealedKeys::Contains(const TKey& key) const {
  if (Starts.empty()) return std::binary_search(Keys.begin(), Keys.end(), key, Less);
  const size_t run = Shift >= 64 ? 0 : static_cast<size_t>(key[0] >> Shift);
  return std::binary_search(Keys.begin() + Starts[run], Keys.begin() + Starts[run + 1], key, Less);
}

void TLmrUploadLedger::TSealedKeys::Set(std::vector<TKey> keys) {
  std::sort(keys.begin(), keys.end(), Less);
  Keys = std::move(keys);
  // about eight keys a run: one look into the index and one into two cache lines of keys
  Starts.clear();
  Shift = 64;
  if (Keys.size() >= std::numeric_limits<uint32_t>::max()) return;
  int bits = 0;
  while (bits < 32 && (Keys.size() >> (bits + 1)) >= 8) ++bits;
  Shift = 64 - bits;
  const size_t runs = size_t{1} << bits;
  Starts.resize(runs + 1);
  size_t at = 0;
  for (size_t run = 0; run < runs; ++run) {
    Starts[run] = static_cast<uint32_t>(at);
    while (at < Keys.size() && (Shift >= 64 ? 0 : static_cast<size_t>(Keys[at][0] >> Shift)) == run) ++at;
  }
  Starts[runs] = static_cast<uint32_t>(Keys.size());
}

namespace {

// The bits of a key in the filter: its block from the mixed words, six bits in the block from the
// words mixed the other way round.
struct TFilterBits {
  size_t Block;
  uint64_t Bits[8] = {};
};

TFilterBits FilterBits(uint64_t mixed, uint64_t mixedSwapped, size_t blocks) {
  TFilterBits f{static_cast<size_t>((static_cast<unsigned __int128>(mixed) * blocks) >> 64)};
  for (int i = 0; i < 6; ++i) {
    const unsigned bit = static_cast<unsigned>(mixedSwapped >> (9 * i)) & 511;
    f.Bits[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  return f;
}

}  // namespace

void TLmrUploadLedger::TSealedFilter::Build(const std::vector<const std::vector<TKey>*>& keys) {
  size_t count = 0;
  for (const auto* hour : keys) count += hour->size();
  FBlocks.assign((count * 10 + 511) / 512, TBlock{});  // ten bits a key: ~1 % false
  if (FBlocks.empty()) return;
  for (const auto* hour : keys)
    for (const TKey& key : *hour) {
      const TFilterBits f = FilterBits(Mix(key), Mix(TKey{key[1], key[0]}), FBlocks.size());
      for (int w = 0; w < 8; ++w) FBlocks[f.Block].Words[w] |= f.Bits[w];
    }
}

bool TLmrUploadLedger::TSealedFilter::MayContain(const TKey& key) const {
  if (FBlocks.empty()) return false;
  const TFilterBits f = FilterBits(Mix(key), Mix(TKey{key[1], key[0]}), FBlocks.size());
  for (int w = 0; w < 8; ++w)
    if ((FBlocks[f.Block].Words[w] & f.Bits[w]) != f.Bits[w]) return false;
  return true;
}

bool TLmrUploadLedger::TShard::ContainsLocked(const TKey& key) const {
  for (auto it = Hours.rbegin(); it != Hours.rend(); ++it)  // the newest first: a repeat is mostly recent
    if (it->second.Open.Contains(key) || it->second.Sealing.Contains(key)) return true;
  if (!Sealed.MayContain(key)) return false;
  for (auto it = Hours.rbegin(); it != Hours.rend(); ++it)
    if (it->second.Sealed.Contains(key)) return true;
  return false;
}

void TLmrUploadLedger::TShard::AddLocked(const TKey& key, int64_t hour) {
  if (!Hours.empty() && Hours.rbegin()->first == hour)
    Hours.rbegin()->second.Open.Insert(key);
  else
    Hours[hour].Open.Insert(key);
}

namespace {

std::string HourFilePath(const std::string& folder, int64_t hour) {
  return (fs::path(folder) / (std::to_string(hour) + kSuffix)).string();
}

}  // namespace

std::string TLmrUploadLedger::HourFile(int64_t hour) const { return HourFilePath(FFolder, hour); }

bool TLmrUploadLedger::Open(const std::string& folder, int maxAgeHours, int64_t nowUtcMs) {
  const int maxAge = std::max(1, maxAgeHours);
  {
    std::lock_guard<std::mutex> lock(FFileLock);
    FFolder = folder;
    FMaxAgeHours = maxAge;
  }
  const int64_t now = nowUtcMs / kMsPerHour;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    WriteErrorOrDiagnosticEntry("TLmrUploadLedger.Open Warning: cannot create " + folder + ": " + ec.message(),
                                etWarning, 1);
    std::lock_guard<std::mutex> lock(FFileLock);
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
    if (hour < now - maxAge) {
      fs::remove(entry.path(), ec);
      continue;
    }
    std::string bytes, error;
    ReadFileWhole(entry.path().string(), bytes, error);  // an unreadable hour file counts as empty
    if (bytes.size() < sizeof(TKey)) {  // the hour is still kept, so that its file goes with it
      std::lock_guard<std::mutex> lock(FShards[0].Lock);
      FShards[0].Hours[hour];
    }
    for (size_t i = 0; i + sizeof(TKey) <= bytes.size(); i += sizeof(TKey)) {
      TKey k;
      std::memcpy(k.data(), bytes.data() + i, sizeof(TKey));
      TShard& shard = ShardOf(k);
      std::lock_guard<std::mutex> lock(shard.Lock);
      shard.Hours[hour].Open.Insert(k);
    }
  }
  Expire(nowUtcMs);
  return true;
}

void TLmrUploadLedger::AddStagingFileRows(std::string_view text, int64_t /*nowUtcMs*/) {
  std::lock_guard<std::mutex> lock(FFileLock);
  for (std::string_view row : StagingFileRows(text)) FStagedRows.insert(KeyOfRow(row));
  FHasStagedRows = !FStagedRows.empty();
}

bool TLmrUploadLedger::Contains(const TKey& key) const {
  const TShard& shard = ShardOf(key);
  std::lock_guard<std::mutex> lock(shard.Lock);
  return shard.ContainsLocked(key);
}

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
  TShard& shard = ShardOf(key);
  std::unique_lock<std::mutex> lock(shard.Lock);
  for (;;) {
    if (shard.ContainsLocked(key)) return TClaim::Repeat;
    if (std::none_of(shard.InFlight.begin(), shard.InFlight.end(), [&](const TKey& k) { return Same(k, key); })) break;
    ++shard.Waiting;
    shard.Done.wait(lock);
    --shard.Waiting;
  }
  shard.InFlight.push_back(key);
  return TClaim::New;
}

void TLmrUploadLedger::Done(const TKey& key, bool stored, int64_t nowUtcMs, bool writeKey) {
  TShard& shard = ShardOf(key);
  bool waiting = false;
  {
    std::lock_guard<std::mutex> lock(shard.Lock);
    auto it = std::find_if(shard.InFlight.begin(), shard.InFlight.end(), [&](const TKey& k) { return Same(k, key); });
    if (it != shard.InFlight.end()) {
      *it = shard.InFlight.back();
      shard.InFlight.pop_back();
    }
    if (stored) shard.AddLocked(key, nowUtcMs / kMsPerHour);
    waiting = shard.Waiting > 0;
  }
  if (waiting) shard.Done.notify_all();
  if (stored && writeKey) WriteKey(key, nowUtcMs);
}

void TLmrUploadLedger::Expire(int64_t nowUtcMs) {
  std::lock_guard<std::mutex> expireLock(FExpireLock);
  std::string folder;
  int maxAge = 0;
  {
    std::lock_guard<std::mutex> lock(FFileLock);
    folder = FFolder;
    maxAge = FMaxAgeHours;
  }
  const int64_t now = nowUtcMs / kMsPerHour;
  std::vector<int64_t> dropped;
  for (TShard& shard : FShards) {
    // Under the lock only what is quick: old hours out, the keys of finished hours moved aside (still
    // found there); the sorting and the filter outside it. Only this Expire changes the sealed keys
    // or drops hours, so the hours listed stay where they are and their sealed keys unchanged.
    std::vector<std::pair<int64_t, THour>> gone;
    std::vector<THour*> sealing;
    std::vector<const THour*> kept;
    {
      std::lock_guard<std::mutex> lock(shard.Lock);
      for (auto it = shard.Hours.begin(); it != shard.Hours.end();) {
        if (it->first < now - maxAge) {
          dropped.push_back(it->first);
          gone.emplace_back(it->first, std::move(it->second));
          it = shard.Hours.erase(it);
          continue;
        }
        THour& h = it->second;
        if (it->first < now && !h.Open.Empty()) {  // a finished hour keeps its keys compactly
          h.Sealing = std::move(h.Open);
          h.Open = {};
          sealing.push_back(&h);
        } else if (!h.Sealed.Keys.empty()) {
          kept.push_back(&h);
        }
        ++it;
      }
    }
    const bool dropsSealed =
        std::any_of(gone.begin(), gone.end(), [](const auto& hour) { return !hour.second.Sealed.Keys.empty(); });
    if (sealing.empty() && !dropsSealed) continue;
    std::vector<TSealedKeys> sealed(sealing.size());
    std::vector<const std::vector<TKey>*> filterKeys;
    for (size_t i = 0; i < sealing.size(); ++i) {
      std::vector<TKey> keys = sealing[i]->Sealed.Keys;
      sealing[i]->Sealing.AppendTo(keys);
      sealed[i].Set(std::move(keys));
      filterKeys.push_back(&sealed[i].Keys);
    }
    for (const THour* h : kept) filterKeys.push_back(&h->Sealed.Keys);
    TSealedFilter filter;
    filter.Build(filterKeys);
    std::vector<TKeySet> aside(sealing.size());
    {
      std::lock_guard<std::mutex> lock(shard.Lock);
      for (size_t i = 0; i < sealing.size(); ++i) {
        std::swap(sealing[i]->Sealed, sealed[i]);
        std::swap(sealing[i]->Sealing, aside[i]);
      }
      std::swap(shard.Sealed, filter);
    }
  }  // what was replaced is freed outside the lock
  std::sort(dropped.begin(), dropped.end());
  dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
  if (folder.empty()) return;
  for (int64_t hour : dropped) {
    std::error_code ec;
    fs::remove(HourFilePath(folder, hour), ec);
  }
}

size_t TLmrUploadLedger::Size() const {
  size_t n = 0;
  for (const TShard& shard : FShards) {
    std::lock_guard<std::mutex> lock(shard.Lock);
    for (const auto& [hour, h] : shard.Hours) n += h.Open.Size() + h.Sealing.Size() + h.Sealed.Keys.size();
  }
  return n;
}

}  // namespace lmr
