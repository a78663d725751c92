#pragma once
// The staging file two programs exchange: the intake service writes it, the database service loads it.
// One multi-row INSERT text: the header, then one row per event,
//   INSERT INTO log_dex_events (<66 columns>) VALUES  (<row>)\r\n, (<row>)\r\n, ...
// The columns, their order and kinds come from the event's staging values (LmrEventStagingValues.h).
// The loader reads a file as data: the header checked exactly, each row parsed strictly and turned into
// a line of PostgreSQL COPY text format. Nothing of the file is ever run as SQL.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lmr {

class TLmrEvent;

// The 66 columns of a staging row, in row order.
const std::vector<std::string>& StagingColumns();
// "INSERT INTO log_dex_events (" + columns joined by ", " + ") VALUES "
const std::string& StagingInsertHeader();

// The row of an event (its values, as the staging row writer gives them with single quotes).
std::string StagingRow(TLmrEvent& event);
// A row as it is appended to a file: ", (" + row + ")" CR LF.
std::string StagingRowLine(std::string_view row);
// The first line of a new file: the header + " (" + row + ")" CR LF.
std::string StagingFirstLine(std::string_view row);
// The first line of a new file made from an appended row line.
std::string StagingFirstLineFromRowLine(std::string_view rowLine);

// The text of each row (what lies between "(" and ")" CR LF) without checking its values; a row cut
// short at the end is left out.
std::vector<std::string_view> StagingRowTexts(std::string_view text);

struct TStagingReject {
  std::string Reason;
  std::string RowText;  // the row as it stood in the file
};

struct TStagingParseResult {
  std::string HeaderError;               // not empty: the file is not a staging file
  std::string CopyData;                  // one COPY line per good row, each ending "\n"
  std::vector<size_t> RowEnds;           // end offset of each row's line in CopyData
  std::vector<std::pair<size_t, size_t>> RowSources;  // each good row's "(" ... ")\r\n" in the file text
  std::vector<TStagingReject> Rejects;   // rows that did not parse
  size_t RowCount() const { return RowEnds.size(); }
};

// Parses the whole text of a staging file (a UTF-8 byte-order mark is skipped). Offsets in RowSources
// are past the mark.
void ParseStagingFile(std::string_view text, TStagingParseResult& result);

// The same in pieces, so that one piece can be loaded while the next is parsed. The text must outlive
// the reader.
class TStagingFileReader {
public:
  explicit TStagingFileReader(std::string_view text);
  // Not empty: the file is not a staging file (nothing to read).
  const std::string& HeaderError() const { return FHeaderError; }
  bool AtEnd() const { return FAtEnd; }
  // The text without a byte-order mark (the text RowSources point into).
  std::string_view Text() const { return FText; }
  // Parses rows until at least `budget` bytes of COPY lines were appended to `copy` or the text ends.
  // Each good row's source goes to `sources` and its end in `copy` to `rowEnds` (when not null); rows
  // that do not parse go to `rejects`. Returns the number of good rows appended.
  size_t ReadRows(std::string& copy, size_t budget, std::vector<std::pair<size_t, size_t>>& sources,
                  std::vector<TStagingReject>& rejects, std::vector<size_t>* rowEnds = nullptr);

private:
  std::string_view FText;
  std::string FHeaderError;
  size_t FPos = 0;
  bool FAtEnd = false;
};

// COPY text-format escaping of one value (backslash, tab, line feed, carriage return).
void AppendCopyEscaped(std::string& out, std::string_view value);

}  // namespace lmr
