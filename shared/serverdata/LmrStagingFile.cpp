#include "LmrStagingFile.h"

#include <cstdint>

#include "LmrEvent.h"
#include "LmrEventStagingValues.h"

namespace lmr {

namespace {

using TKind = TStagingKind;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Offset of the first byte that is not valid UTF-8, or npos.
size_t InvalidUtf8At(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return i;
    }
    for (size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return i;
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return i;
    i += n + 1;
  }
  return std::string_view::npos;
}

bool IsInteger(std::string_view v) {
  size_t i = 0;
  if (i < v.size() && v[i] == '-') ++i;
  if (i == v.size() || v.size() - i > 19) return false;
  for (; i < v.size(); ++i)
    if (!IsDigit(v[i])) return false;
  return true;
}

bool IsReal(std::string_view v) {
  size_t i = 0;
  if (i < v.size() && v[i] == '-') ++i;
  size_t digits = 0;
  while (i < v.size() && IsDigit(v[i])) ++i, ++digits;
  if (digits == 0) return false;
  if (i < v.size() && v[i] == '.') {
    ++i;
    size_t frac = 0;
    while (i < v.size() && IsDigit(v[i])) ++i, ++frac;
    if (frac == 0) return false;
  }
  return i == v.size();
}

bool IsStamp(std::string_view v) {
  // YYYY-MM-DD hh:mm:ss
  static constexpr const char* kShape = "dddd-dd-dd dd:dd:dd";
  if (v.size() != 19) return false;
  for (size_t i = 0; i < 19; ++i) {
    if (kShape[i] == 'd' ? !IsDigit(v[i]) : v[i] != kShape[i]) return false;
  }
  return true;
}

class TRowParser {
public:
  TRowParser(std::string_view text, size_t pos) : FText(text), FPos(pos) {}
  size_t Pos() const { return FPos; }

  // Parses "value,value,...,value)" + CR LF into COPY text appended to `line`; false with a reason.
  bool ParseRow(std::string& line, std::string& reason) {
    const auto& columns = StagingRowValues();
    const size_t n = columns.size();
    for (size_t col = 0; col < n; ++col) {
      const TStagingValue& c = columns[col];
      if (!ParseValue(c, line, reason)) {
        reason = std::string("column ") + c.Column + ": " + reason;
        return false;
      }
      const char expected = col + 1 < n ? ',' : ')';
      if (FPos >= FText.size()) {
        reason = std::string("column ") + c.Column + ": row ends early";
        return false;
      }
      if (FText[FPos] != expected) {
        reason = std::string("column ") + c.Column + ": expected '" + expected + "' after the value";
        return false;
      }
      ++FPos;
      line += col + 1 < n ? '\t' : '\n';
    }
    if (FText.substr(FPos, 2) != "\r\n") {
      reason = "row not ended by ')' and a line break";
      return false;
    }
    FPos += 2;
    return true;
  }

private:
  // The value of a quoted text: a view of the file where it holds no doubled quote or backslash,
  // else decoded into `scratch`.
  bool ParseQuoted(std::string_view& value, std::string& scratch, std::string& reason) {
    if (FPos >= FText.size() || FText[FPos] != '\'') {
      reason = "expected a quoted value";
      return false;
    }
    ++FPos;
    const size_t start = FPos;
    bool decoded = false;
    while (true) {
      size_t next = FText.find_first_of("'\\", FPos);
      if (next == std::string_view::npos) {
        reason = "unterminated quoted value";
        return false;
      }
      const char q = FText[next];
      if (next + 1 < FText.size() && FText[next + 1] == q) {  // '' or \\ .
        if (!decoded) scratch.assign(FText.substr(start, next - start));
        else scratch.append(FText.substr(FPos, next - FPos));
        decoded = true;
        scratch += q;
        FPos = next + 2;
        continue;
      }
      if (q == '\\') {
        reason = "single backslash in quoted value";
        return false;
      }
      if (decoded) {
        scratch.append(FText.substr(FPos, next - FPos));
        value = scratch;
      } else {
        value = FText.substr(start, next - start);
      }
      FPos = next + 1;  // past the closing quote
      break;
    }
    if (value.find('\0') != std::string_view::npos) {
      reason = "NUL character in quoted value";
      return false;
    }
    if (InvalidUtf8At(value) != std::string_view::npos) {
      reason = "invalid UTF-8 in quoted value";
      return false;
    }
    return true;
  }

  std::string_view Bare() {
    size_t end = FText.find_first_of(",)", FPos);
    if (end == std::string_view::npos) end = FText.size();
    std::string_view v = FText.substr(FPos, end - FPos);
    FPos = end;
    return v;
  }

  bool ParseValue(const TStagingValue& c, std::string& line, std::string& reason) {
    switch (c.Kind) {
      case TKind::Text:
      case TKind::QuotedInt:
      case TKind::Stamp: {
        std::string_view value;
        if (!ParseQuoted(value, FScratch, reason)) return false;
        if (c.Kind == TKind::QuotedInt && !IsInteger(value)) {
          reason = "not an integer: '" + std::string(value) + "'";
          return false;
        }
        if (c.Kind == TKind::Stamp && !IsStamp(value)) {
          reason = "not a date-time: '" + std::string(value) + "'";
          return false;
        }
        AppendCopyEscaped(line, value);
        return true;
      }
      case TKind::Int:
      case TKind::Real: {
        std::string_view v = Bare();
        if (c.Kind == TKind::Int ? !IsInteger(v) : !IsReal(v)) {
          reason = std::string(c.Kind == TKind::Int ? "not an integer: " : "not a number: ") +
                   std::string(v.substr(0, 40));
          return false;
        }
        line.append(v);
        return true;
      }
      case TKind::Bool: {
        std::string_view v = Bare();
        if (v == "True") {
          line += 't';
        } else if (v == "False") {
          line += 'f';
        } else {
          reason = "not True or False: " + std::string(v.substr(0, 40));
          return false;
        }
        return true;
      }
    }
    return false;
  }

  std::string_view FText;
  size_t FPos;
  std::string FScratch;
};

constexpr std::string_view kNextRow = ", (";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

const std::vector<std::string>& StagingColumns() {
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> v;
    for (const auto& c : StagingRowValues()) v.emplace_back(c.Column);
    return v;
  }();
  return columns;
}

const std::string& StagingInsertHeader() {
  static const std::string header = [] {
    std::string h = "INSERT INTO log_dex_events (";
    const auto& columns = StagingColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i) h += ", ";
      h += columns[i];
    }
    h += ") VALUES ";
    return h;
  }();
  return header;
}

std::string StagingRow(TLmrEvent& event) { return event.EventFieldsOnlyToCSV(false); }

std::string StagingRowLine(std::string_view row) {
  std::string line;
  line.reserve(kNextRow.size() + row.size() + 3);
  line += kNextRow;
  line += row;
  line += ")\r\n";
  return line;
}

std::string StagingFirstLine(std::string_view row) {
  std::string line = StagingInsertHeader();
  line += " (";
  line += row;
  line += ")\r\n";
  return line;
}

std::string StagingFirstLineFromRowLine(std::string_view rowLine) {
  std::string line = StagingInsertHeader();
  line += rowLine.substr(1);  // ", (" loses its comma
  return line;
}

void AppendCopyEscaped(std::string& out, std::string_view value) {
  size_t start = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const char* rep = nullptr;
    switch (c) {
      case '\\': rep = "\\\\"; break;
      case '\t': rep = "\\t"; break;
      case '\n': rep = "\\n"; break;
      case '\r': rep = "\\r"; break;
      default: continue;
    }
    out.append(value.substr(start, i - start));
    out += rep;
    start = i + 1;
  }
  out.append(value.substr(start));
}

TStagingFileReader::TStagingFileReader(std::string_view text) : FText(text) {
  if (FText.substr(0, kBom.size()) == kBom) FText.remove_prefix(kBom.size());
  const std::string& header = StagingInsertHeader();
  if (FText.substr(0, header.size()) != header || FText.substr(header.size(), 2) != " (") {
    FHeaderError = "the file does not start with the staging INSERT header";
    FAtEnd = true;
    return;
  }
  FPos = header.size() + 2;
}

size_t TStagingFileReader::ReadRows(std::string& copy, size_t budget,
                                    std::vector<std::pair<size_t, size_t>>& sources,
                                    std::vector<TStagingReject>& rejects, std::vector<size_t>* rowEnds) {
  size_t rows = 0;
  const size_t goal = budget > std::string::npos - copy.size() ? std::string::npos : copy.size() + budget;
  const std::string_view text = FText;
  while (!FAtEnd && copy.size() < goal) {
    const size_t rowStart = FPos;
    TRowParser parser(text, FPos);
    const size_t lineStart = copy.size();
    std::string reason;
    if (parser.ParseRow(copy, reason)) {
      ++rows;
      if (rowEnds) rowEnds->push_back(copy.size());
      FPos = parser.Pos();
      sources.emplace_back(rowStart - 1, FPos - rowStart + 1);
      if (FPos == text.size()) {
        FAtEnd = true;
        break;
      }
      if (text.substr(FPos, kNextRow.size()) == kNextRow) {
        FPos += kNextRow.size();
        continue;
      }
      // Text after a row that does not start another row: kept as a reject.
      const size_t boundary = text.find("\r\n, (", FPos);
      const size_t end = boundary == std::string_view::npos ? text.size() : boundary + 2;
      rejects.push_back({"text after a row is not another row", std::string(text.substr(FPos, end - FPos))});
      if (boundary == std::string_view::npos) {
        FAtEnd = true;
        break;
      }
      FPos = boundary + 2 + kNextRow.size();
      continue;
    }
    copy.resize(lineStart);
    // Skip to the next line that starts a row; the row as it stood goes to the rejects.
    const size_t boundary = text.find("\r\n, (", rowStart);
    const size_t end = boundary == std::string_view::npos ? text.size() : boundary + 2;
    rejects.push_back({reason, "(" + std::string(text.substr(rowStart, end - rowStart))});
    if (boundary == std::string_view::npos) {
      FAtEnd = true;
      break;
    }
    FPos = boundary + 2 + kNextRow.size();
  }
  return rows;
}

std::vector<std::string_view> StagingRowTexts(std::string_view text) {
  std::vector<std::string_view> rows;
  size_t pos = text.find(") VALUES  (");  // the first row follows the header
  if (pos == std::string_view::npos) return rows;
  pos += 11;
  while (pos < text.size()) {
    bool quoted = false;
    size_t end = pos;
    for (; end < text.size(); ++end) {
      if (text[end] == '\'') quoted = !quoted;  // '' inside a literal toggles twice
      else if (!quoted && text.compare(end, 3, ")\r\n") == 0) break;
    }
    if (end >= text.size()) break;  // a row cut short was never stored
    rows.push_back(text.substr(pos, end - pos));
    pos = end + 3;
    if (text.compare(pos, 3, ", (") != 0) break;
    pos += 3;
  }
  return rows;
}

void ParseStagingFile(std::string_view text, TStagingParseResult& result) {
  result = TStagingParseResult{};
  TStagingFileReader reader(text);
  if (!reader.HeaderError().empty()) {
    result.HeaderError = reader.HeaderError();
    return;
  }
  result.CopyData.reserve(text.size());
  reader.ReadRows(result.CopyData, std::string::npos, result.RowSources, result.Rejects, &result.RowEnds);
}

}  // namespace lmr
