#include "ConfigGridsCandidates.h"

#include <pqxx/pqxx>

#include "Debug.h"

namespace lmr {

std::string ExtractDistinctEventValues(pqxx::connection_base& logReadConn, const std::string& column,
                                       int64_t window) {
  std::string alias;
  if (column == "lfue_exe_name")
    alias = "distinct_exe_name";
  else if (column == "lfue_window_class")
    alias = "distinct_window_class";
  else if (column == "lfue_url_root")
    alias = "distinct_url_root";
  else
    throw std::invalid_argument("unknown event column: " + column);
  // The newest events by identifier (primary-key index, read backwards), not the whole log.
  const std::string sql = "SELECT DISTINCT " + column + " AS " + alias + " FROM (SELECT " + column +
                          " FROM log_dex_events ORDER BY lfue_id DESC LIMIT $1) recent WHERE (" + column +
                          " <> '') ORDER BY " + alias;
  pqxx::read_transaction tx(logReadConn);
  pqxx::result r = tx.exec_params(sql, window);
  std::string out;
  for (const auto& row : r) {
    if (row[0].is_null()) continue;
    if (!out.empty()) out += ';';
    out += row[0].c_str();
  }
  return out;
}

TConfigCandidateLists ExtractConfigCandidateLists(pqxx::connection_base& logReadConn, int64_t window) {
  TConfigCandidateLists lists;
  const std::pair<const char*, std::string*> parts[] = {{"lfue_exe_name", &lists.ExeNames},
                                                        {"lfue_window_class", &lists.WindowClasses},
                                                        {"lfue_url_root", &lists.URLRoots}};
  for (const auto& [column, target] : parts) {
    try {
      *target = ExtractDistinctEventValues(logReadConn, column, window);
    } catch (const std::exception& e) {
      ReportException(std::string("ExtractLmrEvent ") + column, e);
    }
  }
  return lists;
}

}  // namespace lmr
