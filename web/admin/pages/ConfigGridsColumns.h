#pragma once
// The seven configuration grids of the main form: tables, columns, captions, row rules.
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lmr {

enum class TConfigColumnType { Integer, Boolean, Text, TimeStamp };

struct TConfigGridColumn {
  std::string Field;
  TConfigColumnType Type = TConfigColumnType::Text;
  int Length = 0;  // text length
  bool ReadOnly = false;
  bool Hidden = false;
  std::vector<std::string> PickList;  // in-cell choices
  bool ForcedPick = false;            // only the choices may be entered
  bool HtmlNotRendered = false;
  std::string ClickEditor;  // "sql", "template" or "property" (by property type); "" none
};

enum class TDeleteGuard { None, LastRow, LastRowOrMain };

struct TConfigGrid {
  std::string TabId;     // page id of the tab
  std::string Caption;   // tab caption
  std::string GridName;  // grid component name
  std::string Table;
  std::string IdField;
  std::string SectionField;  // server and endpoint tables: section column of the role filter
  std::string TypeField;     // server and endpoint tables: property type column
  std::vector<TConfigGridColumn> Columns;
  bool CanInsertDelete = true;
  bool Endpoint = false;  // endpoint properties (string choices, no date-time editor)
  TDeleteGuard DeleteGuard = TDeleteGuard::LastRow;
  nlohmann::json NewRowDefaults = nlohmann::json::object();
  std::vector<std::string> DuplicateFields;  // empty: no "Duplicate Selected Row"

  const TConfigGridColumn* Column(const std::string& field) const;
};

// In tab order: alert, summary, recipient, report, server, endpoint, bulk export.
const std::vector<TConfigGrid>& ConfigGrids();
const TConfigGrid* FindConfigGrid(const std::string& tabId);
// The values of a new row (the export folder taken from the current data folder).
nlohmann::json NewRowDefaults(const TConfigGrid& grid);

// Caption dictionary: "en|" + lower-case column name -> caption, or caption + "|" + width.
const std::map<std::string, std::string>& LocalizationDictionary();
// Caption and width (0: keep the designed width) of a column; the field name when not in the dictionary.
void LocalizeText(const std::string& fieldName, std::string& caption, int& width);

}  // namespace lmr
