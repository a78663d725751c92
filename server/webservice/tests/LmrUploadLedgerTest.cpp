// The intake's memory of stored uploads: repeats known across a restart and for the retry cache's
// age, rows of staging files left by an earlier run, two copies of one upload arriving together.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "LmrEventStaging.h"
#include "LmrLib.h"
#include "LmrUploadLedger.h"
#include "WebServiceTestSupport.h"

namespace lmr {
namespace {

constexpr int64_t kHour = 3600000;
constexpr int64_t kNow = 1700000000000LL;

TEST(UploadLedgerTest, StagingFileRowsAreFoundWhateverTheirTexts) {
  const std::string rows[] = {"'a',1,True", "'it''s ) \r\n, (not a row',2,False", "'x\\\\',3,True"};
  std::string text = TLmrEventStaging::BuildEventsStagingInsertSQL() + " (" + rows[0] + ")\r\n";
  for (int i = 1; i < 3; ++i) text += ", (" + rows[i] + ")\r\n";
  text += ", ('cut short";
  const auto found = TLmrUploadLedger::StagingFileRows(text);
  ASSERT_EQ(found.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(found[i], rows[i]);
  EXPECT_NE(TLmrUploadLedger::KeyOfRow(rows[0]), TLmrUploadLedger::KeyOfRow(rows[1]));
  EXPECT_NE(TLmrUploadLedger::KeyOf("DataOutput-1.json", rows[0]), TLmrUploadLedger::KeyOf("DataOutput-2.json", rows[0]));
}

// Keys are kept in the ledger's files across versions: a key stays the first 32 hex digits of the
// SHA-256 of the data file name, a line feed and the row, read as two words.
TEST(UploadLedgerTest, KeysAreTheFirstHalfOfTheSha256OfFileNameAndRow) {
  const struct {
    std::string File, Row;
    uint64_t First, Second;
  } cases[] = {
      // the SHA-256 of a line feed alone, written out by hand
      {"", "", 0x01ba4719c80b6fe9ULL, 0x11b091a7c05124b6ULL},
  };
  for (const auto& c : cases) {
    const auto key = TLmrUploadLedger::KeyOf(c.File, c.Row);
    EXPECT_EQ(key[0], c.First) << c.File << "|" << c.Row;
    EXPECT_EQ(key[1], c.Second) << c.File << "|" << c.Row;
  }
  // The same as the digest's hex text for other texts, non-ASCII and long ones included.
  const std::string rows[] = {"'x',1", "'J\xC3\xB6rg','Caf\xC3\xA9'", std::string(5000, 'r')};
  for (const auto& row : rows) {
    for (const std::string file : {"DataOutput-Lmrup-ActiveTime.json", ""}) {
      const std::string hex = GetSHA256Hash(file + "\n" + row);
      const TLmrUploadLedger::TKey expected{std::stoull(hex.substr(0, 16), nullptr, 16),
                                            std::stoull(hex.substr(16, 16), nullptr, 16)};
      EXPECT_EQ(TLmrUploadLedger::KeyOf(file, row), expected) << file << "|" << row.substr(0, 20);
    }
    const std::string hex = GetSHA256Hash(row);
    EXPECT_EQ(TLmrUploadLedger::KeyOfRow(row)[0], std::stoull(hex.substr(0, 16), nullptr, 16));
    EXPECT_EQ(TLmrUploadLedger::KeyOfRow(row)[1], std::stoull(hex.substr(16, 16), nullptr, 16));
  }
}

TEST(UploadLedgerTest, StoredKeysAreKnownAfterARestartUntilTheyAreOlderThanTheAge) {
  testsupport::TTempFolder folder;
  const auto a = TLmrUploadLedger::KeyOfRow("'a'"), b = TLmrUploadLedger::KeyOfRow("'b'"),
             c = TLmrUploadLedger::KeyOfRow("'c'");
  {
    TLmrUploadLedger ledger;
    ASSERT_TRUE(ledger.Open(folder / "ledger", 24, kNow));
    ASSERT_EQ(ledger.Claim(a), TLmrUploadLedger::TClaim::New);
    ledger.Done(a, true, kNow);
    EXPECT_EQ(ledger.Claim(a), TLmrUploadLedger::TClaim::Repeat);
    ASSERT_EQ(ledger.Claim(b), TLmrUploadLedger::TClaim::New);
    ledger.Done(b, false, kNow);  // not stored: a later copy is stored
    EXPECT_EQ(ledger.Claim(b), TLmrUploadLedger::TClaim::New);
    ledger.Done(b, false, kNow);
    ASSERT_EQ(ledger.Claim(c), TLmrUploadLedger::TClaim::New);
    ledger.Done(c, true, kNow + 5 * kHour);
    ledger.Expire(kNow + 6 * kHour);  // the first hour is sealed
    EXPECT_TRUE(ledger.Contains(a));
    EXPECT_TRUE(ledger.Contains(c));
  }
  TLmrUploadLedger again;
  ASSERT_TRUE(again.Open(folder / "ledger", 24, kNow + 20 * kHour));
  EXPECT_EQ(again.Claim(a), TLmrUploadLedger::TClaim::Repeat);
  EXPECT_FALSE(again.Contains(b));
  TLmrUploadLedger later;  // a day and more after the first key, but not after the second
  ASSERT_TRUE(later.Open(folder / "ledger", 24, kNow + 26 * kHour));
  EXPECT_FALSE(later.Contains(a));
  EXPECT_TRUE(later.Contains(c));
  EXPECT_EQ(later.Size(), 1u);
}

TEST(UploadLedgerTest, RowsOfStagingFilesCountAsStoredWhateverTheFileName) {
  testsupport::TTempFolder folder;
  TLmrUploadLedger ledger;
  ASSERT_TRUE(ledger.Open(folder / "ledger", 24, kNow));
  ledger.AddStagingFileRows(TLmrEventStaging::BuildEventsStagingInsertSQL() + " ('a',1)\r\n, ('b',2)\r\n", kNow);
  EXPECT_EQ(ledger.Claim(TLmrUploadLedger::KeyOf("x.json", "'b',2"), "'b',2"), TLmrUploadLedger::TClaim::Repeat);
  const auto c = TLmrUploadLedger::KeyOf("x.json", "'c',3");
  EXPECT_EQ(ledger.Claim(c, "'c',3"), TLmrUploadLedger::TClaim::New);
  ledger.Done(c, true, kNow);
}

TEST(UploadLedgerTest, ASecondCopyWaitsForTheFirstAndIsARepeat) {
  TLmrUploadLedger ledger;
  const auto key = TLmrUploadLedger::KeyOfRow("'a'");
  ASSERT_EQ(ledger.Claim(key), TLmrUploadLedger::TClaim::New);
  std::atomic<int> second{-1};
  std::thread copy([&] { second = ledger.Claim(key) == TLmrUploadLedger::TClaim::Repeat ? 1 : 0; });
  std::this_thread::yield();
  EXPECT_EQ(second.load(), -1);  // still waiting while the first is being stored
  ledger.Done(key, true, kNow);
  copy.join();
  EXPECT_EQ(second.load(), 1);
}

}  // namespace
}  // namespace lmr
