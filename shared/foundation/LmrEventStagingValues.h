#pragma once
// The values of an event's staging row (TLmrEvent::EventFieldsOnlyToCSV), in row order, each with
// the log_dex_events column it fills and the way it is written. The staging file's columns, header
// and parser are built from this one list.
#include <vector>

namespace lmr {

enum class TStagingKind {
  Text,       // 'quoted'
  QuotedInt,  // 'quoted' holding an integer
  Stamp,      // 'YYYY-MM-DD hh:mm:ss'
  Int,        // -?digits
  Real,       // -?digits[.digits]
  Bool        // True / False
};

struct TStagingValue {
  const char* Key;     // the event's field name, as in the row's CSV header
  const char* Column;  // the log_dex_events column
  TStagingKind Kind;
};

const std::vector<TStagingValue>& StagingRowValues();

}  // namespace lmr
