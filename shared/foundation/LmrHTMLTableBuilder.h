#pragma once
// Renders a small bordered HTML table; titles and cell texts are HTML-escaped.
#include <string>
#include <string_view>
#include <vector>

namespace lmr {

class TLmrHTMLTableBuilder {
public:
  void InitialiseTable(std::string_view PTableTitle);
  void AddColumnTitles(const std::vector<std::string>& PTitles);
  void AddColumnValues(const std::vector<std::string>& PValues);
  // Appends "</table>" and returns the text.
  std::string ToHTMLTableString();

private:
  void AddRow(const std::vector<std::string>& cells, std::string_view tag);
  std::string FBuffer;
};

// &, <, >, " and ' as entities.
void AppendHTMLEscaped(std::string& out, std::string_view text);

}  // namespace lmr
