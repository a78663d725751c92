#pragma once
// HTML reports from templates: SQL sections "<!--{{ query }}-->" are replaced by the HTML table of
// their result, "$PeriodStart$", "$PeriodEnd$" and "$<server property>$" by their values.
#include <map>
#include <string>

#include "LmrDateConvLib.h"

namespace pqxx {
class connection_base;
class result;
}  // namespace pqxx

namespace lmr {

class TConfigServer;

class TLmrHTMLReportExpander {
public:
  // logReadConn: the log database's reading connection (not owned). Section queries run one
  // statement each in a read-only transaction that ends after statementTimeoutMs.
  explicit TLmrHTMLReportExpander(pqxx::connection_base& logReadConn, int statementTimeoutMs = 120000);

  // False (and an empty report) only on an unexpected error; a failing section still gives a
  // report, with its error text in PErrorText.
  bool CreateLmrHTMLReport(const std::string& PHTMLReportTemplate, std::string& PIntermediateReportTemplate,
                           std::string& report, std::string& PErrorText, const TConfigServer& serverProps,
                           TDateTime periodEnd, TDateTime periodStart);

  // Collects key (MD5 of the SQL) -> SQL and rewrites each section of the template to "<!--{{" key "}}-->".
  static void ExtractSQLQueries(const std::string& PTemplate, std::string& PIntermediateReportTemplate,
                                std::map<std::string, std::string>& queries);

  // True when the query ran; PHTML is "No Data Found" when it gave no rows or failed.
  bool CreateHTMLReportSectionFromSQL(const std::string& PSqlQueryString, const std::string& PSectionName,
                                      std::string& PHTML, std::string& PErrorText, std::string& PExpandedSQL,
                                      TDateTime periodEnd, TDateTime periodStart, const TConfigServer& serverProps);

  // Section HTML of a query result (column titles, one row per result row; texts HTML-escaped).
  static std::string CreateHTMLTableFromFDQueryDataset(const std::string& PTitle, const pqxx::result& rows);

  // Replaces the period placeholders (any letter case) and "$Name$" of enabled, non-empty server
  // properties (name written as stored), twice so that values may hold placeholders. Properties whose
  // name contains "Password" are never expanded.
  static void ExpandServerParameterNames(const std::string& PSourceString, const TConfigServer& serverProps,
                                         std::string& out, TDateTime periodEnd, TDateTime periodStart);

  void SetStatementTimeoutMs(int ms) { FStatementTimeoutMs = ms; }

private:
  pqxx::connection_base& FConn;
  int FStatementTimeoutMs;
};

// Cell text of one value by PostgreSQL type (exposed for tests).
std::string ReportCellText(unsigned typeOid, bool isNull, const std::string& text);

// Template files: read with a byte-order mark selecting UTF-8 or UTF-16 (LE/BE), UTF-8 without one;
// written as UTF-8 without a mark, whole (temporary file, then rename). False and error set on failure.
bool ReadReportTemplateFile(const std::string& path, std::string& text, std::string& error);
bool WriteReportTemplateFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace lmr
