#include "LmrSummaryMarks.h"

#include <optional>
#include <stdexcept>

#include <pqxx/pqxx>

#include "ConfigValueConv.h"
#include "Debug.h"

namespace lmr {

bool TLmrSummaryMarks::Load() {
  try {
    pqxx::work tx(FConn);
    tx.exec(
        "CREATE TABLE IF NOT EXISTS config_dex_summary_marks (confsummark_confsum_id bigint PRIMARY KEY, "
        "confsummark_last_lfue_id bigint NOT NULL DEFAULT 0)");
    tx.exec(
        "ALTER TABLE config_dex_summary_marks ADD COLUMN IF NOT EXISTS confsummark_first_upto bigint NOT NULL "
        "DEFAULT 0, ADD COLUMN IF NOT EXISTS confsummark_first_after timestamp");
    pqxx::result r = tx.exec(
        "SELECT confsummark_confsum_id, confsummark_last_lfue_id, confsummark_first_upto, "
        "confsummark_first_after::text FROM config_dex_summary_marks");
    tx.commit();
    for (const auto& row : r) {
      const int64_t id = row[0].as<int64_t>();
      if (FDirty.count(id)) continue;
      TMark& m = FMarks[id];
      m.LastID = row[1].as<int64_t>();
      m.FirstUpTo = row[2].as<int64_t>();
      m.FirstAfter = row[3].is_null() ? 0 : configvalue::TimestampTextToDateTime(row[3].c_str());
    }
    FLoaded = true;
    return true;
  } catch (const std::exception& e) {
    ReportException("TLmrSummaryMarks.Load", e);
    return false;
  }
}

int64_t TLmrSummaryMarks::Get(int64_t definitionID, int64_t def) const {
  auto it = FMarks.find(definitionID);
  return it == FMarks.end() ? def : it->second.LastID;
}

TLmrSummaryMarks::TMark TLmrSummaryMarks::GetMark(int64_t definitionID) const {
  auto it = FMarks.find(definitionID);
  return it == FMarks.end() ? TMark{} : it->second;
}

void TLmrSummaryMarks::Set(int64_t definitionID, int64_t lfueID) {
  auto it = FMarks.find(definitionID);
  const auto ends = [lfueID](const TMark& m) { return m.FirstUpTo != 0 && lfueID >= m.FirstUpTo; };
  if (it != FMarks.end() && it->second.LastID == lfueID && !ends(it->second)) return;
  TMark& m = FMarks[definitionID];
  if (ends(m)) m = {};  // first pass done
  m.LastID = lfueID;
  FDirty.insert(definitionID);
}

void TLmrSummaryMarks::StartFirstPass(int64_t definitionID, int64_t upTo, TDateTime after) {
  FMarks[definitionID] = {0, upTo, after};
  FDirty.insert(definitionID);
}

bool TLmrSummaryMarks::Flush() {
  if (FDirty.empty()) return true;
  try {
    pqxx::work tx(FConn);
    for (int64_t id : FDirty) {
      const TMark& m = FMarks[id];
      std::optional<std::string> after;
      if (m.FirstUpTo != 0) after = configvalue::DateTimeToTimestampText(m.FirstAfter);
      tx.exec_params(
          "INSERT INTO config_dex_summary_marks (confsummark_confsum_id, confsummark_last_lfue_id, "
          "confsummark_first_upto, confsummark_first_after) VALUES ($1, $2, $3, $4::timestamp) "
          "ON CONFLICT (confsummark_confsum_id) DO UPDATE SET confsummark_last_lfue_id = EXCLUDED.confsummark_last_lfue_id, "
          "confsummark_first_upto = EXCLUDED.confsummark_first_upto, "
          "confsummark_first_after = EXCLUDED.confsummark_first_after",
          id, m.LastID, m.FirstUpTo, after);
    }
    tx.commit();
    FDirty.clear();
    return true;
  } catch (const std::exception& e) {
    ReportException("TLmrSummaryMarks.Flush", e);
    return false;
  }
}

}  // namespace lmr
