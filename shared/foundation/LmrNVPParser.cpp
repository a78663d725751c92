#include "LmrNVPParser.h"

#include <string_view>

#include "JSONEncodeDecode.h"

namespace lmr {

namespace {
constexpr std::string_view kPairSeparator = "\\\",\\\"";   // \",\"
constexpr std::string_view kValueSeparator = "\\\"=\\\"";  // \"=\"
}  // namespace

TLmrNVPParser::TLmrNVPParser(std::string PNVPText, bool PIncludeQuotesForNamesAndValues, bool PUnEscapeNameAndValues)
    : FNVPText(std::move(PNVPText)),
      FUnEscapeNamesAndValues(PUnEscapeNameAndValues),
      FIncludeQuotesForNamesAndValues(PIncludeQuotesForNamesAndValues) {
  if (!FNVPText.empty()) ExtractNVPStringsIntoNVPTable();
}

void TLmrNVPParser::ParseNVPTextToNVPTable() {
  FNVPTable.clear();
  FErrorText.clear();
  ExtractNVPStringsIntoNVPTable();
}

void TLmrNVPParser::AddPiece(std::string_view piece) {
  const size_t sep = piece.find(kValueSeparator);
  if (sep == std::string_view::npos || piece.find(kValueSeparator, sep + kValueSeparator.size()) != std::string_view::npos) {
    FErrorText = "NVP Syntax Error: ";
    FErrorText += piece;
    return;
  }
  std::string name(piece.substr(0, sep));
  std::string value(piece.substr(sep + kValueSeparator.size()));
  if (FUnEscapeNamesAndValues) {
    name = JSONUnescapeString(name);
    value = JSONUnescapeString(value);
  }
  if (FIncludeQuotesForNamesAndValues)
    name = '"' + name + '"';
  else
    value = '"' + value + '"';
  FNVPTable.insert_or_assign(std::move(name), std::move(value));
}

void TLmrNVPParser::ExtractNVPStringsIntoNVPTable() {
  // The text is read as if wrapped in \", ... ,\" so that the first and last pair split like the others.
  std::string wrapped;
  wrapped.reserve(FNVPText.size() + 6);
  wrapped += "\\\",";
  wrapped += FNVPText;
  wrapped += ",\\\"";
  const std::string_view text(wrapped);
  size_t start = 0;
  while (start <= text.size()) {
    size_t next = text.find(kPairSeparator, start);
    const size_t end = next == std::string_view::npos ? text.size() : next;
    if (end > start) AddPiece(text.substr(start, end - start));
    if (next == std::string_view::npos) break;
    start = next + kPairSeparator.size();
  }
  FormatNVPText();
}

const std::string& TLmrNVPParser::FormatNVPText() {
  FFormattedNVPText.clear();
  for (const auto& [name, value] : FNVPTable) {
    FFormattedNVPText += '"';
    FFormattedNVPText += name;
    FFormattedNVPText += "\"=\"";
    FFormattedNVPText += value;
    FFormattedNVPText += "\"\r\n";
  }
  return FFormattedNVPText;
}

}  // namespace lmr
