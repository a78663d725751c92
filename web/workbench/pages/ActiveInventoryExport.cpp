// Spreadsheet export of a grid through libxlsxwriter.
#include <xlsxwriter.h>

#include <string>

#include "RollingDEXSummaryDashboards.h"

namespace lmr {

bool ExportGridToXlsx(const nlohmann::json& grid, const std::string& title, const std::string& path,
                      std::string& error) {
  lxw_workbook* wb = workbook_new(path.c_str());
  if (!wb) {
    error = "cannot create " + path;
    return false;
  }
  lxw_doc_properties props = {};
  std::string titleCopy = title;
  props.title = titleCopy.data();
  workbook_set_properties(wb, &props);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Lmr Active Inventory");
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  lxw_format* figure = workbook_add_format(wb);
  format_set_num_format(figure, "0.00");
  worksheet_write_string(ws, 0, 0, title.c_str(), bold);
  lxw_col_t col = 0;
  for (const auto& c : grid["columns"]) {
    if (c.value("hidden", false)) continue;
    worksheet_write_string(ws, 2, col, c["title"].get<std::string>().c_str(), bold);
    const int width = c.value("width", 0);
    worksheet_set_column(ws, col, col, width > 0 ? width / 7.0 : 12.0, nullptr);
    ++col;
  }
  lxw_row_t row = 3;
  for (const auto& r : grid["rows"]) {
    col = 0;
    for (const auto& c : grid["columns"]) {
      if (c.value("hidden", false)) continue;
      const std::string field = c["field"];
      const auto& key = r["keys"][field];
      if (key.is_number_float())
        worksheet_write_number(ws, row, col, key.get<double>(), figure);
      else if (key.is_number())
        worksheet_write_number(ws, row, col, key.get<double>(), nullptr);
      else
        worksheet_write_string(ws, row, col, r["cells"].value(field, "").c_str(), nullptr);
      ++col;
    }
    ++row;
  }
  const lxw_error rc = workbook_close(wb);
  if (rc != LXW_NO_ERROR) {
    error = lxw_strerror(rc);
    return false;
  }
  return true;
}

}  // namespace lmr
