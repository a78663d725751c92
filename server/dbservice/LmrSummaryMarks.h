#pragma once
// Per summary definition, the highest lfue_id already summarised (config_dex_summary_marks).
// A value written in memory is kept even when the table write fails; it is written again later.
#include <cstdint>
#include <map>
#include <set>

namespace pqxx {
class connection_base;
}

namespace lmr {

class TLmrSummaryMarks {
public:
  explicit TLmrSummaryMarks(pqxx::connection_base& configConn) : FConn(configConn) {}

  // Reads every stored mark (creates the table when an older database lacks it); false on error.
  bool Load();
  bool Loaded() const { return FLoaded; }
  bool Has(int64_t definitionID) const { return FMarks.count(definitionID) != 0; }
  int64_t Get(int64_t definitionID, int64_t def) const;
  // Sets in memory; Flush writes every changed mark in one transaction.
  void Set(int64_t definitionID, int64_t lfueID);
  bool Flush();

private:
  pqxx::connection_base& FConn;
  std::map<int64_t, int64_t> FMarks;
  std::set<int64_t> FDirty;
  bool FLoaded = false;
};

}  // namespace lmr
