#include "LmrSummaryRowShare.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lmr {
namespace {

TLmrSummaryRowShare::TRows Rows(std::vector<int64_t> ids) {
  auto rows = std::make_shared<std::vector<TLogFilteredUXEvent>>(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) (*rows)[i].lfue_ID = ids[i];
  return rows;
}

std::vector<int64_t> Ids(const std::vector<const TLogFilteredUXEvent*>& rows) {
  std::vector<int64_t> ids;
  for (const auto* r : rows) ids.push_back(r->lfue_ID);
  return ids;
}

// Kept: (10, 20] with 12, 15, 20; (20, 30] with 21, 29; (30, 40] with no row. Rows 1..10 and above
// 40 are not kept.
TEST(SummaryRowShareTest, TakesOnlyRowsItCanVouchForAndSaysHowFar) {
  TLmrSummaryRowShare share;
  share.Join(0, 10);
  share.Join(1, 10);
  share.Keep(10, 20, Rows({12, 15, 20}));
  share.Keep(20, 30, Rows({21, 29}));
  share.Keep(30, 40, Rows({}));
  const struct {
    int64_t After, UpTo;
    size_t Limit;
    std::vector<int64_t> Rows;
    int64_t Covered;
  } cases[] = {
      {10, 100, 100, {12, 15, 20, 21, 29}, 40},  // every span, then the caller reads after 40
      {5, 100, 100, {}, 5},                      // before what is kept: nothing vouched for
      {12, 100, 100, {15, 20, 21, 29}, 40},      // from inside a span
      {10, 100, 2, {12, 15}, 15},                // the limit
      {10, 100, 3, {12, 15, 20}, 20},            // the limit at a span's end
      {10, 25, 100, {12, 15, 20, 21}, 25},       // up to the caller's top, inside a span
      {10, 14, 100, {12}, 14},
      {29, 100, 100, {}, 40},                    // nothing left but known to be empty
      {40, 100, 100, {}, 40},                    // after what is kept
      {45, 100, 100, {}, 45},
  };
  for (const auto& c : cases) {
    std::vector<const TLogFilteredUXEvent*> out;
    std::vector<TLmrSummaryRowShare::TRows> hold;
    const int64_t covered = share.Take(c.After, c.UpTo, c.Limit, out, hold);
    EXPECT_EQ(Ids(out), c.Rows) << c.After << ".." << c.UpTo << " limit " << c.Limit;
    EXPECT_EQ(covered, c.Covered) << c.After << ".." << c.UpTo << " limit " << c.Limit;
  }
}

TEST(SummaryRowShareTest, KeepsRowsOnlyWhileSomeoneStillNeedsThem) {
  TLmrSummaryRowShare share(5);
  share.Keep(0, 10, Rows({1, 2}));
  EXPECT_EQ(share.KeptRows(), 0u) << "no other consumer takes part";
  share.Join(0, 0);
  share.Join(1, 0);
  share.Keep(0, 10, Rows({1, 2}));
  share.Keep(10, 20, Rows({11, 12}));
  EXPECT_EQ(share.KeptRows(), 4u);
  share.Keep(5, 15, Rows({6, 11}));  // overlaps what is kept: not kept twice
  EXPECT_EQ(share.KeptRows(), 4u);
  share.Passed(0, 20);
  EXPECT_EQ(share.KeptRows(), 4u) << "consumer 1 has not passed them";
  share.Passed(1, 10);
  EXPECT_EQ(share.KeptRows(), 2u);
  share.Keep(20, 30, Rows({21, 22, 23, 24}));  // beyond the bound of 5 rows: the oldest span goes
  EXPECT_EQ(share.KeptRows(), 4u);
  std::vector<const TLogFilteredUXEvent*> out;
  std::vector<TLmrSummaryRowShare::TRows> hold;
  EXPECT_EQ(share.Take(10, 100, 100, out, hold), 10) << "the dropped span is read again";
  share.Keep(40, 50, Rows({41}));  // a gap: the newer rows replace the older
  EXPECT_EQ(share.KeptRows(), 1u);
  share.Leave(1);
  EXPECT_EQ(share.KeptRows(), 0u) << "one consumer left: nothing kept for the other";
}

}  // namespace
}  // namespace lmr
