#pragma once
// Which events the intake has already stored, so that an upload the endpoint repeats (after a
// time-out, a cut connection, a restart of either side) is answered "OK" and not stored again.
//
// An upload is known by the SHA-256 of its data file name and its staging row (the row holds the
// endpoint's computer and every value of the event), so a repeat of the same file from the same
// endpoint gives the same key. A key is kept for the retry cache's age, in memory and in one file per
// hour of the ledger folder (16 bytes a key, appended at the latest when the row's staging file is
// handed over). In memory the keys are split into shards by their bits, each with its own lock, so
// that requests on different keys rarely wait for each other; in a shard an hour still taking keys
// holds them in an open-addressing hash set, a finished hour in a sorted vector with an index by the
// keys' top bits, and one Bloom filter covers the finished hours of a shard. At start the ledger
// also takes the rows of the staging files still in the staging folder (whatever their file name),
// so a stop between the row and its key forgets nothing.
//
// Claim and Done are safe from any thread; a second claim of a key that is being stored waits for
// the first, so two copies of one upload arriving together are stored once.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "LmrLibFiles.h"

namespace lmr {

class TLmrUploadLedger {
public:
  using TKey = std::array<uint64_t, 2>;
  static TKey KeyOf(std::string_view dataFileName, std::string_view row);
  static TKey KeyOfRow(std::string_view row);
  // Each row of a staging file's text, as the intake wrote it (what lies between "(" and ")" CR LF).
  static std::vector<std::string_view> StagingFileRows(std::string_view text);

  TLmrUploadLedger() = default;
  ~TLmrUploadLedger();
  TLmrUploadLedger(const TLmrUploadLedger&) = delete;
  TLmrUploadLedger& operator=(const TLmrUploadLedger&) = delete;

  // Reads the ledger files of the last maxAgeHours (older ones are deleted); false when the folder
  // cannot be made (the ledger then only remembers in memory).
  bool Open(const std::string& folder, int maxAgeHours, int64_t nowUtcMs);
  // Keeps the key of every row of a staging file; at start, before the first Claim.
  void AddStagingFileRows(std::string_view text, int64_t nowUtcMs);

  enum class TClaim { New, Repeat };
  // New: the caller stores the row, then calls Done (stored or not). key: KeyOf(file, row).
  TClaim Claim(const TKey& key, std::string_view row = {});
  // writeKey false: the key's file write was queued by QueueKeyWrite.
  void Done(const TKey& key, bool stored, int64_t nowUtcMs, bool writeKey = true);
  // For a row just put into the current staging file, under the staging lock: the key's file write
  // waits for WriteQueuedKeys, which the staging file's hand-over calls before the file leaves the
  // folder (until then the row itself stands for the key at a start), or for 256 queued keys.
  void QueueKeyWrite(const TKey& key, int64_t nowUtcMs);
  void WriteQueuedKeys();
  bool Contains(const TKey& key) const;
  // Drops the hours older than the age; seals finished hours (sorted outside the shards' locks).
  void Expire(int64_t nowUtcMs);
  size_t Size() const;

private:
  struct TKeyHash {
    size_t operator()(const TKey& k) const { return static_cast<size_t>(k[0] ^ (k[1] * 0x9E3779B97F4A7C15ULL)); }
  };
  static constexpr size_t kShardCount = 32;  // a power of two

  // Keys by open addressing: no allocation per key, only when the table doubles.
  class TKeySet {
  public:
    bool Contains(const TKey& key) const;
    void Insert(const TKey& key);
    size_t Size() const { return FCount + (FHasZero ? 1 : 0); }
    bool Empty() const { return Size() == 0; }
    void AppendTo(std::vector<TKey>& keys) const;

  private:
    size_t SlotOf(const TKey& key) const;
    std::vector<TKey> FSlots;  // {0, 0} marks a free slot; the key {0, 0} is kept in FHasZero
    size_t FCount = 0;         // keys in the slots
    int FShift = 64;           // 64 - log2 of the slot count
    bool FHasZero = false;
  };
  // A finished hour's keys, sorted; Starts[b] is the first key whose top bits are b or more.
  struct TSealedKeys {
    std::vector<TKey> Keys;
    std::vector<uint32_t> Starts;  // empty: search all keys
    int Shift = 64;
    bool Contains(const TKey& key) const;
    void Set(std::vector<TKey> keys);  // the keys, sorted and indexed
  };
  struct THour {
    TKeySet Open;
    TKeySet Sealing;  // taken from Open by Expire, which sorts them outside the shard's lock
    TSealedKeys Sealed;
  };
  // A blocked Bloom filter over the sealed keys of all of a shard's hours, built again whenever they
  // change: a key it does not hold is in none of them, so a new key is not looked for hour by hour.
  class TSealedFilter {
  public:
    void Build(const std::vector<const std::vector<TKey>*>& keys);
    bool MayContain(const TKey& key) const;

  private:
    struct alignas(64) TBlock {  // one cache line
      uint64_t Words[8];
    };
    std::vector<TBlock> FBlocks;
  };
  struct alignas(64) TShard {
    mutable std::mutex Lock;
    std::condition_variable Done;
    int Waiting = 0;                  // claims waiting on Done
    std::vector<TKey> InFlight;       // claimed, not yet done
    std::map<int64_t, THour> Hours;  // hour since 1970 (UTC) -> keys stored in it
    TSealedFilter Sealed;
    bool ContainsLocked(const TKey& key) const;
    void AddLocked(const TKey& key, int64_t hour);
  };
  static uint64_t Mix(const TKey& key);
  TShard& ShardOf(const TKey& key) { return FShards[Mix(key) & (kShardCount - 1)]; }
  const TShard& ShardOf(const TKey& key) const { return FShards[Mix(key) & (kShardCount - 1)]; }
  void WriteKey(const TKey& key, int64_t nowUtcMs);  // appends to the hour's file
  void WriteQueuedLocked();                           // under FFileLock
  std::string HourFile(int64_t hour) const;           // under FFileLock

  std::array<TShard, kShardCount> FShards;
  std::mutex FExpireLock;  // one Expire at a time: only it changes the sealed keys and drops hours
  std::mutex FFileLock;  // guards what follows (the rows found at start are only read once claims begin)
  std::unordered_set<TKey, TKeyHash> FStagedRows;  // rows found in staging files at start
  std::atomic<bool> FHasStagedRows{false};
  std::string FFolder;
  int FMaxAgeHours = 24;
  TOpenFile FFile;  // the current hour's file, open for appending
  int64_t FFileHour = -1;
  std::vector<std::pair<int64_t, TKey>> FQueued;  // hour, key: file writes not yet done
};

}  // namespace lmr
