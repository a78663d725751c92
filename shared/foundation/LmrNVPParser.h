#pragma once
// Reads NVP text in its JSON-escaped form (\"Name\"=\"Value\" pairs joined by ",") into a table.
#include <map>
#include <string>

namespace lmr {

class TLmrNVPParser {
public:
  using TNVPTable = std::map<std::string, std::string>;

  TLmrNVPParser(std::string PNVPText, bool PIncludeQuotesForNamesAndValues, bool PUnEscapeNameAndValues);

  // Empties the table and parses the kept text again.
  void ParseNVPTextToNVPTable();
  // One line per entry: "name"="value" CR LF.
  const std::string& FormatNVPText();

  const TNVPTable& NVPTable() const { return FNVPTable; }
  const std::string& NVPText() const { return FNVPText; }
  const std::string& FormattedNVPText() const { return FFormattedNVPText; }
  // "NVP Syntax Error: " and the last piece that did not split; empty when all pieces did.
  const std::string& ErrorText() const { return FErrorText; }

private:
  void ExtractNVPStringsIntoNVPTable();
  void AddPiece(std::string_view piece);

  std::string FNVPText;
  std::string FFormattedNVPText;
  TNVPTable FNVPTable;
  bool FUnEscapeNamesAndValues;
  bool FIncludeQuotesForNamesAndValues;
  std::string FErrorText;
};

}  // namespace lmr
