#include "LmrSummaryRowShare.h"

#include <algorithm>

namespace lmr {

void TLmrSummaryRowShare::Join(int consumer, int64_t passed) {
  std::lock_guard<std::mutex> lock(FLock);
  FConsumers[consumer] = passed;
  TrimLocked();
}

void TLmrSummaryRowShare::Leave(int consumer) {
  std::lock_guard<std::mutex> lock(FLock);
  FConsumers.erase(consumer);
  TrimLocked();
}

void TLmrSummaryRowShare::Passed(int consumer, int64_t passed) {
  std::lock_guard<std::mutex> lock(FLock);
  auto it = FConsumers.find(consumer);
  if (it == FConsumers.end()) return;
  it->second = passed;
  TrimLocked();
}

int64_t TLmrSummaryRowShare::Take(int64_t after, int64_t upTo, size_t limit,
                                  std::vector<const TLogFilteredUXEvent*>& out, std::vector<TRows>& hold) const {
  std::lock_guard<std::mutex> lock(FLock);
  int64_t covered = after;
  size_t taken = 0;
  auto span = std::find_if(FSpans.begin(), FSpans.end(),
                           [after](const TSpan& s) { return s.After <= after && after < s.UpTo; });
  for (; span != FSpans.end() && covered < upTo && taken < limit; ++span) {
    if (span->After > covered) break;  // spans follow one another without gaps; kept as a guard
    const auto& rows = *span->Rows;
    auto row = std::upper_bound(rows.begin(), rows.end(), covered,
                                [](int64_t id, const TLogFilteredUXEvent& e) { return id < e.lfue_ID; });
    bool used = false;
    for (; row != rows.end() && row->lfue_ID <= upTo && taken < limit; ++row) {
      out.push_back(&*row);
      used = true;
      ++taken;
      covered = row->lfue_ID;
    }
    if (used) hold.push_back(span->Rows);
    // Every row of the span up to `upTo` taken: the rest of the span holds no row.
    if (row == rows.end() || row->lfue_ID > upTo) covered = std::min(span->UpTo, upTo);
  }
  FTaken += static_cast<int64_t>(taken);
  return covered;
}

void TLmrSummaryRowShare::Keep(int64_t after, int64_t upTo, TRows rows) {
  if (!rows || upTo <= after) return;
  std::lock_guard<std::mutex> lock(FLock);
  if (FConsumers.size() < 2) return;  // nobody else would take them
  if (!FSpans.empty() && after != FSpans.back().UpTo) {
    if (after < FSpans.back().UpTo) return;  // already kept, or older than what is kept
    FSpans.clear();  // a gap: newer rows are the more useful ones
    FRows = 0;
  }
  FRows += rows->size();
  FSpans.push_back({after, upTo, std::move(rows)});
  TrimLocked();
}

std::shared_ptr<std::vector<TLogFilteredUXEvent>> TLmrSummaryRowShare::Buffer() {
  std::lock_guard<std::mutex> lock(FLock);
  for (const auto& b : FBuffers)
    if (b.use_count() == 1) return b;  // held by this list alone
  auto b = std::make_shared<std::vector<TLogFilteredUXEvent>>();
  if (FBuffers.size() < 2) FBuffers.push_back(b);
  return b;
}

int64_t TLmrSummaryRowShare::TakenRows() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FTaken;
}

size_t TLmrSummaryRowShare::KeptRows() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FRows;
}

void TLmrSummaryRowShare::TrimLocked() {
  int64_t everyone = INT64_MAX;
  for (const auto& [consumer, passed] : FConsumers) everyone = std::min(everyone, passed);
  if (FConsumers.size() < 2) everyone = INT64_MAX;
  while (!FSpans.empty() && (FSpans.front().UpTo <= everyone || FRows > FMaxRows)) {
    FRows -= FSpans.front().Rows->size();
    FSpans.pop_front();
  }
}

}  // namespace lmr
