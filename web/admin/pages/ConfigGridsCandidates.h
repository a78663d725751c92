#pragma once
// Suggestions of the list editors: program names, window classes and address roots seen in the events.
#include <cstdint>
#include <string>

namespace pqxx {
class connection_base;
}

namespace lmr {

// Distinct non-empty values are taken from the newest events only, so the query stays fast on a
// large log.
constexpr int64_t kCandidateEventWindow = 100000;

struct TConfigCandidateLists {
  std::string ExeNames;        // FExtractedExeNamesListString
  std::string WindowClasses;   // FExtractedWindowClassesListString
  std::string URLRoots;        // FExtractedURLsListString
};

// Distinct values of one event column ("lfue_exe_name", "lfue_window_class" or "lfue_url_root") among
// the newest `window` events, sorted, joined by ";". Throws on database errors and unknown columns.
std::string ExtractDistinctEventValues(pqxx::connection_base& logReadConn, const std::string& column,
                                       int64_t window = kCandidateEventWindow);
// The three lists; a failing query is reported and leaves its list empty.
TConfigCandidateLists ExtractConfigCandidateLists(pqxx::connection_base& logReadConn,
                                                  int64_t window = kCandidateEventWindow);

}  // namespace lmr
