#include "LmrHTMLReportExpander.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <pqxx/pqxx>

#include "ConfigServer.h"
#include "ConfigValueConv.h"
#include "Debug.h"
#include "LmrHTMLTableBuilder.h"
#include "LmrLib.h"
#include "LmrLibFiles.h"
#include "LmrTextEncoding.h"

namespace lmr {

namespace {

const char* const kSectionOpen = "<!--{{";
const char* const kSectionClose = "}}-->";
const char* const kNoDataFound = "No Data Found";

// PostgreSQL type OIDs the cell texts depend on.
enum : unsigned {
  kBoolOid = 16,
  kInt8Oid = 20,
  kInt2Oid = 21,
  kInt4Oid = 23,
  kOidOid = 26,
  kFloat4Oid = 700,
  kFloat8Oid = 701,
  kDateOid = 1082,
  kTimestampOid = 1114,
  kNumericOid = 1700,
};

bool IsSecretName(const std::string& name) { return text::ContainsText(name, "Password"); }

std::string WithDecimalSeparator(std::string s) {
  char sep = LmrFormatSettings().DecimalSeparator;
  for (char& c : s)
    if (c == '.') c = sep;
  return s;
}

template <typename T>
std::string ShortestFloatText(const std::string& pgText) {
  T value{};
  auto parsed = std::from_chars(pgText.data(), pgText.data() + pgText.size(), value);
  if (parsed.ec != std::errc() || parsed.ptr != pgText.data() + pgText.size() || !std::isfinite(value))
    return pgText;  // NaN, Infinity as PostgreSQL writes them
  char buf[64];
  auto written = std::to_chars(buf, buf + sizeof buf, value);
  if (written.ec != std::errc()) return pgText;
  return WithDecimalSeparator(std::string(buf, written.ptr));
}

// Exact numeric text without trailing fractional zeros.
std::string NumericText(std::string s) {
  if (s.find('.') != std::string::npos && s.find_first_of("eE") == std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return WithDecimalSeparator(s);
}

// Date or time part in the program's format ("yyyy/mm/dd", "hh:nn:ss", "/" and ":" as separators).
std::string FormatPart(const std::string& format, int y, int mo, int d, int h, int mi, int s) {
  const TLmrFormatSettings& fs = LmrFormatSettings();
  std::string out;
  char buf[8];
  for (size_t i = 0; i < format.size();) {
    auto run = [&](char c) {
      size_t n = 0;
      while (i + n < format.size() && (format[i + n] | 0x20) == c) ++n;
      return n;
    };
    char c = static_cast<char>(format[i] | 0x20);
    size_t n = (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 'n' || c == 's') ? run(c) : 0;
    if (n == 0) {
      out += format[i] == '/' ? fs.DateSeparator : format[i] == ':' ? fs.TimeSeparator : format[i];
      ++i;
      continue;
    }
    int v = c == 'y' ? y : c == 'm' ? mo : c == 'd' ? d : c == 'h' ? h : c == 'n' ? mi : s;
    if (c == 'y') {
      std::snprintf(buf, sizeof buf, n <= 2 ? "%02d" : "%04d", n <= 2 ? v % 100 : v);
    } else {
      std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", v);
    }
    out += buf;
    i += n;
  }
  return out;
}

std::string DateTimeCellText(const std::string& pgText, bool withTime) {
  TDateTime value = configvalue::TimestampTextToDateTime(withTime ? pgText : pgText + " 00:00:00");
  if (value == 0) return pgText;  // infinity, BC dates and other forms PostgreSQL may write
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  const TLmrFormatSettings& fs = LmrFormatSettings();
  std::string out = FormatPart(fs.ShortDateFormat, y, mo, d, h, mi, s);
  if (withTime) out += " " + FormatPart(fs.ShortTimeFormat, y, mo, d, h, mi, s);
  return out;
}

// Names that stand between two consecutive "$" signs.
std::set<std::string> DollarEnclosedNames(const std::string& s) {
  std::set<std::string> names;
  size_t open = s.find('$');
  while (open != std::string::npos) {
    size_t close = s.find('$', open + 1);
    if (close == std::string::npos) break;
    if (close > open + 1) names.insert(s.substr(open + 1, close - open - 1));
    open = close;
  }
  return names;
}

void ExpandOnce(std::string& out, const TConfigServer& props, const std::string& start, const std::string& end) {
  if (out.find('$') != std::string::npos) {
    ReplacePlaceholder(out, "$PeriodStart$", start, "$");
    ReplacePlaceholder(out, "$PeriodEnd$", end, "$");
  }
  if (out.find('$') == std::string::npos) return;
  for (const std::string& name : DollarEnclosedNames(out)) {
    const TConfigServerProperty* prop = props.FindProperty(name);
    if (!prop || prop->configsvr_prop_name != name || IsSecretName(name)) continue;
    std::string placeholder = "$" + name + "$";
    if (out.find(placeholder) == std::string::npos) continue;  // an earlier value may have replaced it
    std::string value = props.GetPropertyAsString(name, "");
    if (!value.empty()) out = text::ReplaceTextIgnoreCase(out, placeholder, value);
  }
}

std::string TrimmedMessage(const std::exception& e) {
  std::string m = e.what();
  while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ')) m.pop_back();
  return m;
}

}  // namespace

TLmrHTMLReportExpander::TLmrHTMLReportExpander(pqxx::connection_base& logReadConn, int statementTimeoutMs)
    : FConn(logReadConn), FStatementTimeoutMs(statementTimeoutMs) {}

void TLmrHTMLReportExpander::ExpandServerParameterNames(const std::string& PSourceString,
                                                        const TConfigServer& serverProps, std::string& out,
                                                        TDateTime periodEnd, TDateTime periodStart) {
  out = PSourceString;
  try {
    std::string start = DateTimeToSQLString(periodStart);
    std::string end = DateTimeToSQLString(periodEnd);
    ExpandOnce(out, serverProps, start, end);
    ExpandOnce(out, serverProps, start, end);
  } catch (const std::exception& e) {
    ReportException("ExpandServerParameterNames", e);
  }
}

void TLmrHTMLReportExpander::ExtractSQLQueries(const std::string& PTemplate, std::string& PIntermediateReportTemplate,
                                               std::map<std::string, std::string>& queries) {
  PIntermediateReportTemplate = PTemplate;
  int pieces = CountDelimitedFields(PTemplate, kSectionOpen);
  for (int i = 2; i <= pieces; ++i) {
    std::string piece = ExtractDelimitedField(PTemplate, kSectionOpen, i);
    size_t close = piece.find(kSectionClose);
    if (close == std::string::npos) continue;
    std::string sql = piece.substr(0, close);
    if (text::Trim(sql).empty()) continue;
    std::string key = MD5OfString(sql);
    // Only the section itself is rewritten, never the same text elsewhere in the template.
    std::string replaced = text::ReplaceTextIgnoreCase(PIntermediateReportTemplate, kSectionOpen + sql + kSectionClose,
                                                       kSectionOpen + key + kSectionClose);
    if (replaced == PIntermediateReportTemplate && queries.count(key) == 0) continue;  // taken by a same-text section
    PIntermediateReportTemplate = std::move(replaced);
    queries.emplace(key, sql);
  }
}

std::string ReportCellText(unsigned typeOid, bool isNull, const std::string& value) {
  switch (typeOid) {
    case kBoolOid:
      return (!isNull && (value == "t" || value == "true")) ? "True" : "False";
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    case kOidOid:
      return isNull ? "0" : value;
    case kFloat4Oid:
      return isNull ? "0" : ShortestFloatText<float>(value);
    case kFloat8Oid:
      return isNull ? "0" : ShortestFloatText<double>(value);
    case kNumericOid:
      return isNull ? "0" : NumericText(value);
    case kDateOid:
      return isNull ? "" : DateTimeCellText(value, false);
    case kTimestampOid:
      return isNull ? "" : DateTimeCellText(value, true);
    default:
      return isNull ? "" : value;
  }
}

std::string TLmrHTMLReportExpander::CreateHTMLTableFromFDQueryDataset(const std::string& PTitle,
                                                                      const pqxx::result& rows) {
  TLmrHTMLTableBuilder builder;
  builder.InitialiseTable(PTitle);
  const auto columns = rows.columns();
  std::vector<std::string> cells;
  for (pqxx::row::size_type c = 0; c < columns; ++c) cells.emplace_back(rows.column_name(c));
  builder.AddColumnTitles(cells);
  std::vector<unsigned> types;
  for (pqxx::row::size_type c = 0; c < columns; ++c) types.push_back(rows.column_type(c));
  for (const auto& row : rows) {
    cells.clear();
    for (pqxx::row::size_type c = 0; c < columns; ++c)
      cells.push_back(ReportCellText(types[c], row[c].is_null(), row[c].is_null() ? std::string() : row[c].c_str()));
    builder.AddColumnValues(cells);
  }
  return builder.ToHTMLTableString();
}

bool TLmrHTMLReportExpander::CreateHTMLReportSectionFromSQL(const std::string& PSqlQueryString,
                                                            const std::string& PSectionName, std::string& PHTML,
                                                            std::string& PErrorText, std::string& PExpandedSQL,
                                                            TDateTime periodEnd, TDateTime periodStart,
                                                            const TConfigServer& serverProps) {
  PHTML = kNoDataFound;
  PErrorText.clear();
  PExpandedSQL.clear();
  if (PSqlQueryString.empty()) return true;
  std::string decoded = HTMLToPlainText(PSqlQueryString);
  try {
    ExpandServerParameterNames(decoded, serverProps, PExpandedSQL, periodEnd, periodStart);
    UOutputDebugString("xxxexpandedSQLQueryStringxxx - " + PExpandedSQL);
    pqxx::read_transaction tx(FConn);
    tx.exec("SET LOCAL statement_timeout = " + std::to_string(FStatementTimeoutMs > 0 ? FStatementTimeoutMs : 0));
    // Parameterised execution takes exactly one statement.
    pqxx::result rows = tx.exec_params(PExpandedSQL);
    tx.abort();  // nothing template SQL did is ever kept
    if (!rows.empty()) PHTML = CreateHTMLTableFromFDQueryDataset(PSectionName, rows);
    return true;
  } catch (const std::exception& e) {
    std::string detail = "SQL Query '" + PExpandedSQL + "' produced an execution error: '" + TrimmedMessage(e) +
                         "' SQL execution did not complete correctly. Pre-expanded SQL query: " + decoded;
    PErrorText = "CreateHTMLReportSectionFromSQL: Error: " + detail;
    ReportFailure("CreateHTMLReportSectionFromSQL", detail, etError, ": Error: ");
    PHTML = kNoDataFound;
    return false;
  }
}

bool TLmrHTMLReportExpander::CreateLmrHTMLReport(const std::string& PHTMLReportTemplate,
                                                 std::string& PIntermediateReportTemplate, std::string& report,
                                                 std::string& PErrorText, const TConfigServer& serverProps,
                                                 TDateTime periodEnd, TDateTime periodStart) {
  PIntermediateReportTemplate.clear();
  report.clear();
  PErrorText.clear();
  try {
    std::string decoded = HTMLToPlainText(PHTMLReportTemplate);
    std::map<std::string, std::string> queries;
    ExtractSQLQueries(decoded, PIntermediateReportTemplate, queries);
    if (queries.empty()) {
      report = decoded;
      return true;
    }
    std::map<std::string, std::string> sections;
    for (const auto& [key, sql] : queries) {
      std::string html, error, expanded;
      if (!CreateHTMLReportSectionFromSQL(sql, "", html, error, expanded, periodEnd, periodStart, serverProps))
        PErrorText = error;
      sections.emplace(key, std::move(html));
    }
    std::string expanded;
    ExpandServerParameterNames(PIntermediateReportTemplate, serverProps, expanded, periodEnd, periodStart);
    for (const auto& [key, html] : sections)
      expanded = text::ReplaceTextIgnoreCase(expanded, kSectionOpen + key + kSectionClose, html);
    report = std::move(expanded);
    return true;
  } catch (const std::exception& e) {
    report.clear();
    PErrorText = e.what();
    return false;
  }
}

bool ReadReportTemplateFile(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  error.clear();
  std::string bytes;
  if (!ReadFileWhole(path, bytes, error)) {
    const bool opened = error.rfind("Cannot open", 0) != 0;
    error = (opened ? "Cannot read report template " : "Cannot open report template ") + path;
    return false;
  }
  text = DecodeTextWithBOM(bytes);
  return true;
}

bool WriteReportTemplateFile(const std::string& path, const std::string& text, std::string& error) {
  error.clear();
  std::string reason;
  if (WriteFileWhole(path, text, ExistingFileMode(path, 0644), reason)) return true;
  error = "Cannot write report template " + path + ": " + reason;
  return false;
}

}  // namespace lmr
