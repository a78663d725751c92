#pragma once
// Per summary definition, the highest lfue_id already summarised (config_dex_summary_marks).
// A value written in memory is kept even when the table write fails; it is written again later.
//
// A definition seen for the first time takes the events already loaded whose time is after its
// last summary time: rows up to the "first pass" id count for it only when they are newer than that
// time. The first pass is stored with the mark, so a restart part-way through finishes it.
#include <cstdint>
#include <map>
#include <set>

#include "LmrDateConvLib.h"

namespace pqxx {
class connection_base;
}

namespace lmr {

class TLmrSummaryMarks {
public:
  struct TMark {
    int64_t LastID = 0;
    int64_t FirstUpTo = 0;  // rows with lfue_id <= this count only when newer than FirstAfter
    TDateTime FirstAfter = 0;
    bool InFirstPass() const { return FirstUpTo > LastID; }
  };

  explicit TLmrSummaryMarks(pqxx::connection_base& configConn) : FConn(configConn) {}

  // Reads every stored mark (creates the table or its columns when an older database lacks them);
  // false on error.
  bool Load();
  bool Loaded() const { return FLoaded; }
  bool Has(int64_t definitionID) const { return FMarks.count(definitionID) != 0; }
  int64_t Get(int64_t definitionID, int64_t def) const;
  TMark GetMark(int64_t definitionID) const;
  // Sets in memory; Flush writes every changed mark in one transaction. A mark that reaches the
  // first-pass id ends the first pass.
  void Set(int64_t definitionID, int64_t lfueID);
  // A definition's first pass: nothing done yet, rows up to upTo newer than after still to count.
  void StartFirstPass(int64_t definitionID, int64_t upTo, TDateTime after);
  bool Flush();

private:
  pqxx::connection_base& FConn;
  std::map<int64_t, TMark> FMarks;
  std::set<int64_t> FDirty;
  bool FLoaded = false;
};

}  // namespace lmr
