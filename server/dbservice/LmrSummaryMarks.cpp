#include "LmrSummaryMarks.h"

#include <stdexcept>

#include <pqxx/pqxx>

#include "Debug.h"

namespace lmr {

bool TLmrSummaryMarks::Load() {
  try {
    pqxx::work tx(FConn);
    tx.exec(
        "CREATE TABLE IF NOT EXISTS config_dex_summary_marks (confsummark_confsum_id bigint PRIMARY KEY, "
        "confsummark_last_lfue_id bigint NOT NULL DEFAULT 0)");
    pqxx::result r = tx.exec("SELECT confsummark_confsum_id, confsummark_last_lfue_id FROM config_dex_summary_marks");
    tx.commit();
    for (const auto& row : r) {
      const int64_t id = row[0].as<int64_t>();
      if (!FDirty.count(id)) FMarks[id] = row[1].as<int64_t>();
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
  return it == FMarks.end() ? def : it->second;
}

void TLmrSummaryMarks::Set(int64_t definitionID, int64_t lfueID) {
  auto it = FMarks.find(definitionID);
  if (it != FMarks.end() && it->second == lfueID) return;
  FMarks[definitionID] = lfueID;
  FDirty.insert(definitionID);
}

bool TLmrSummaryMarks::Flush() {
  if (FDirty.empty()) return true;
  try {
    pqxx::work tx(FConn);
    for (int64_t id : FDirty)
      tx.exec_params(
          "INSERT INTO config_dex_summary_marks (confsummark_confsum_id, confsummark_last_lfue_id) VALUES ($1, $2) "
          "ON CONFLICT (confsummark_confsum_id) DO UPDATE SET confsummark_last_lfue_id = EXCLUDED.confsummark_last_lfue_id",
          id, FMarks[id]);
    tx.commit();
    FDirty.clear();
    return true;
  } catch (const std::exception& e) {
    ReportException("TLmrSummaryMarks.Flush", e);
    return false;
  }
}

}  // namespace lmr
