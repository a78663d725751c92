#pragma once
// The SQL property editor's test run: the SQL as a report section over a date range.
#include <string>

#include "LmrDateConvLib.h"

namespace pqxx {
class connection_base;
}

namespace lmr {

class TConfigServer;

constexpr const char* kSQLTestHeading = "<h1>Lumarel Lmr - SQL Query Test Tool</h1>";
constexpr int kSQLTestRowCap = 1000;
constexpr int kSQLTestTimeoutMs = 120000;

struct TSQLTestRun {
  std::string HTML;         // heading, then CR LF and the section
  std::string ExpandedSQL;
  std::string ErrorText;    // shown as a message when not empty
  bool Capped = false;      // more rows than the cap; only the first ones are in the section
};

// The memo text without the section markers ("<!--{{", "}}-->", "<!--", "-->", any case), as plain text.
std::string SQLTestStatement(const std::string& memoText);

// "Execute SQL": one statement, in a read-only transaction with a statement time-out, at most rowCap
// rows. "$Name$" placeholders come from the server properties (no password is ever expanded).
TSQLTestRun ExecuteSQLTest(pqxx::connection_base& logReadConn, const TConfigServer& serverProps,
                           const std::string& memoText, TDateTime periodEnd, TDateTime periodStart,
                           int timeoutMs = kSQLTestTimeoutMs, int rowCap = kSQLTestRowCap);

}  // namespace lmr
