#include "LmrHTMLTableBuilder.h"

namespace lmr {

void AppendHTMLEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

void TLmrHTMLTableBuilder::InitialiseTable(std::string_view PTableTitle) {
  FBuffer = "<style>table,th,td{border:1px solid black;}</style>";
  if (!PTableTitle.empty()) {
    FBuffer += "<h2>";
    AppendHTMLEscaped(FBuffer, PTableTitle);
    FBuffer += "</h2>";
  }
  FBuffer += "<table>";
}

void TLmrHTMLTableBuilder::AddRow(const std::vector<std::string>& cells, std::string_view tag) {
  FBuffer += "<tr>";
  for (const auto& cell : cells) {
    FBuffer += '<';
    FBuffer += tag;
    FBuffer += '>';
    AppendHTMLEscaped(FBuffer, cell);
    FBuffer += "</";
    FBuffer += tag;
    FBuffer += '>';
  }
  FBuffer += "</tr>";
}

void TLmrHTMLTableBuilder::AddColumnTitles(const std::vector<std::string>& PTitles) { AddRow(PTitles, "th"); }

void TLmrHTMLTableBuilder::AddColumnValues(const std::vector<std::string>& PValues) { AddRow(PValues, "td"); }

std::string TLmrHTMLTableBuilder::ToHTMLTableString() {
  FBuffer += "</table>";
  return FBuffer;
}

}  // namespace lmr
