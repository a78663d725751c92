// The ledger's keys as many request threads meet them at once, and as they are found again in every
// kept hour, sealed or not, after a restart from the files, whatever their bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "LmrLibFiles.h"
#include "LmrUploadLedger.h"
#include "WebServiceTestSupport.h"

namespace lmr {
namespace {

using TKey = TLmrUploadLedger::TKey;
using TClaim = TLmrUploadLedger::TClaim;
constexpr int64_t kHour = 3600000;
constexpr int64_t kNow = 1700000000000LL;

std::vector<TKey> DigestKeys(const std::string& prefix, int count) {
  std::vector<TKey> keys;
  for (int i = 0; i < count; ++i) keys.push_back(TLmrUploadLedger::KeyOfRow(prefix + std::to_string(i)));
  return keys;
}

std::vector<TKey> KeysOfFile(const std::string& path) {
  std::string bytes, error;
  EXPECT_TRUE(ReadFileWhole(path, bytes, error)) << error;
  EXPECT_EQ(bytes.size() % sizeof(TKey), 0u) << path;
  std::vector<TKey> keys(bytes.size() / sizeof(TKey));
  if (!keys.empty()) std::memcpy(keys.data(), bytes.data(), keys.size() * sizeof(TKey));
  return keys;
}

std::string HourFile(const testsupport::TTempFolder& folder, int64_t utcMs) {
  return folder / ("ledger/" + std::to_string(utcMs / kHour) + ".keys");
}

// Eight threads go through the same keys in different orders, each claim held a moment so that
// copies meet; the first store of every fifth key fails, so a later copy must store it. Every key
// ends up stored by exactly one claim, in memory and once in the hour's file.
TEST(UploadLedgerTest, ManyThreadsOnTheSameKeysStoreEachKeyOnce) {
  testsupport::TTempFolder folder;
  constexpr int kKeys = 601, kThreads = 8;  // a prime count: every stride below is a full order
  const std::vector<TKey> keys = DigestKeys("'copy',", kKeys);
  std::vector<std::atomic<int>> stored(kKeys), attempts(kKeys);
  {
    TLmrUploadLedger ledger;
    ASSERT_TRUE(ledger.Open(folder / "ledger", 24, kNow));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int n = 0; n < kKeys; ++n) {
          const int i = (n * (2 * t + 1) + 37 * t) % kKeys;  // an order of its own
          if (ledger.Claim(keys[i]) != TClaim::New) continue;
          if (n % 3 == 0) std::this_thread::yield();
          const bool store = !(i % 5 == 0 && attempts[i]++ == 0);
          if (store) ++stored[i];
          if (store && i % 2 == 0) {  // as the handler does after the staging append
            ledger.QueueKeyWrite(keys[i], kNow);
            ledger.Done(keys[i], true, kNow, false);
          } else {
            ledger.Done(keys[i], store, kNow);
          }
        }
      });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kKeys; ++i) {
      EXPECT_EQ(stored[i].load(), 1) << i;
      EXPECT_TRUE(ledger.Contains(keys[i])) << i;
    }
    EXPECT_EQ(ledger.Size(), static_cast<size_t>(kKeys));
  }
  std::vector<TKey> inFile = KeysOfFile(HourFile(folder, kNow)), expected = keys;
  std::sort(inFile.begin(), inFile.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(inFile, expected);
  TLmrUploadLedger again;
  ASSERT_TRUE(again.Open(folder / "ledger", 24, kNow));
  EXPECT_EQ(again.Size(), static_cast<size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) EXPECT_EQ(again.Claim(keys[i]), TClaim::Repeat) << i;
}

// Expire seals finished hours while claims go on, some of them still storing keys into an hour being
// sealed: no stored key is ever missed meanwhile, and each is stored once.
TEST(UploadLedgerTest, KeysStayKnownWhileTheirHoursAreSealed) {
  TLmrUploadLedger ledger;
  constexpr int kHours = 4, kPerHour = 500, kThreads = 4;
  std::vector<std::vector<TKey>> keys;
  for (int h = 0; h < kHours; ++h) keys.push_back(DigestKeys("'hour " + std::to_string(h) + "',", kPerHour));
  std::vector<std::atomic<int>> stored(kHours * kPerHour);
  std::atomic<int> finished{0}, missed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<TKey> mine;
      for (int h = 0; h < kHours; ++h)
        for (int n = 0; n < kPerHour; ++n) {
          const int i = (n * (2 * t + 1) + 11 * t) % kPerHour;
          if (ledger.Claim(keys[h][i]) == TClaim::New) {
            ++stored[h * kPerHour + i];
            ledger.Done(keys[h][i], true, kNow + h * kHour);
            mine.push_back(keys[h][i]);
          }
          if (mine.empty()) continue;
          const TKey& earlier = mine[(n * 7) % mine.size()];
          if (ledger.Claim(earlier) == TClaim::New) {  // missed: given back, so no copy waits on it
            ++missed;
            ledger.Done(earlier, false, kNow);
          }
        }
      ++finished;
    });
  threads.emplace_back([&] {
    for (int round = 0; finished.load() < kThreads; ++round) ledger.Expire(kNow + (1 + round % kHours) * kHour);
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(missed.load(), 0);
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i].load(), 1) << i;
  ledger.Expire(kNow + kHours * kHour);
  EXPECT_EQ(ledger.Size(), stored.size());
  for (const auto& hour : keys)
    for (const TKey& key : hour) EXPECT_TRUE(ledger.Contains(key));
  ledger.Expire(kNow + (kHours + 24) * kHour);  // all past the age
  EXPECT_EQ(ledger.Size(), 0u);
  EXPECT_FALSE(ledger.Contains(keys.back().back()));
}

// Keys stored over three hours, digests and keys of unusual bits (zero, all ones, one word
// alike): each is a repeat in the hour still taking keys, after its hour is sealed, after a
// restart from the files, until its hour is older than the age; keys beside them are not.
TEST(UploadLedgerTest, StoredKeysAreRepeatsInEveryHourWhateverTheirBits) {
  testsupport::TTempFolder folder;
  const uint64_t ones = ~uint64_t{0};
  std::vector<std::vector<TKey>> hours = {DigestKeys("'h0',", 3000), DigestKeys("'h1',", 20000),
                                          DigestKeys("'h2',", 500)};
  for (TKey odd : {TKey{0, 0}, TKey{ones, ones}, TKey{0, ones}, TKey{1ULL << 63, 0}}) hours[1].push_back(odd);
  for (uint64_t i = 0; i < 40; ++i) hours[2].push_back(TKey{0x0123456789ABCDEFULL, i * 2});
  // never stored: one claimed and given back, and neighbours of stored keys
  std::vector<TKey> absent = {TKey{ones, 1}, TKey{1, 0}, TKey{0, 1}, TKey{ones, ones - 1},
                              TKey{0x0123456789ABCDEFULL, 79}, TKey{0x0123456789ABCDEFULL, 81}};
  for (int i = 0; i < 200; i += 7) absent.push_back(TKey{hours[0][i][0], hours[0][i][1] + 1});
  size_t total = 0;
  for (const auto& keys : hours) total += keys.size();

  const auto expectKnown = [&](TLmrUploadLedger& ledger, int firstKeptHour, const char* when) {
    for (size_t h = 0; h < hours.size(); ++h)
      for (size_t i = 0; i < hours[h].size(); ++i)
        ASSERT_EQ(ledger.Contains(hours[h][i]), static_cast<int>(h) >= firstKeptHour) << when << " hour " << h << " key " << i;
    for (size_t i = 0; i < absent.size(); ++i) {
      ASSERT_FALSE(ledger.Contains(absent[i])) << when << " absent " << i;
      ASSERT_EQ(ledger.Claim(absent[i]), TClaim::New) << when << " absent " << i;
      ledger.Done(absent[i], false, kNow);
    }
    const TClaim claim = ledger.Claim(hours.back()[3]);
    if (claim == TClaim::New) ledger.Done(hours.back()[3], false, kNow);
    ASSERT_EQ(claim, TClaim::Repeat) << when;
  };
  {
    TLmrUploadLedger ledger;
    ASSERT_TRUE(ledger.Open(folder / "ledger", 24, kNow));
    ASSERT_EQ(ledger.Claim(absent[0]), TClaim::New);
    ledger.Done(absent[0], false, kNow);
    for (size_t h = 0; h < hours.size(); ++h)
      for (const TKey& key : hours[h]) {
        ASSERT_EQ(ledger.Claim(key), TClaim::New);
        ledger.Done(key, true, kNow + static_cast<int64_t>(h) * kHour, h != 1);
        if (h == 1) ledger.QueueKeyWrite(key, kNow + kHour);
      }
    expectKnown(ledger, 0, "taking keys");
    ledger.Expire(kNow + 3 * kHour);  // all three hours sealed
    expectKnown(ledger, 0, "sealed");
    EXPECT_EQ(ledger.Size(), total);
  }
  {
    TLmrUploadLedger reopened;
    ASSERT_TRUE(reopened.Open(folder / "ledger", 24, kNow + 3 * kHour));
    EXPECT_EQ(reopened.Size(), total);
    expectKnown(reopened, 0, "reopened");
  }
  {
    TLmrUploadLedger later;  // the first hour is past the age
    ASSERT_TRUE(later.Open(folder / "ledger", 24, kNow + 25 * kHour));
    EXPECT_EQ(later.Size(), total - hours[0].size());
    expectKnown(later, 1, "a day later");
    EXPECT_FALSE(std::filesystem::exists(HourFile(folder, kNow)));
  }
  // An hour file cut back to nothing is still the hour's file: it goes when its hour does.
  std::ofstream(HourFile(folder, kNow - kHour)).close();
  TLmrUploadLedger running;
  ASSERT_TRUE(running.Open(folder / "ledger", 24, kNow + 3 * kHour));
  running.Expire(kNow + 26 * kHour);
  EXPECT_EQ(running.Size(), hours[2].size());
  expectKnown(running, 2, "expired while running");
  EXPECT_FALSE(std::filesystem::exists(HourFile(folder, kNow - kHour)));
  EXPECT_FALSE(std::filesystem::exists(HourFile(folder, kNow + kHour)));
  EXPECT_TRUE(std::filesystem::exists(HourFile(folder, kNow + 2 * kHour)));
}

}  // namespace
}  // namespace lmr
