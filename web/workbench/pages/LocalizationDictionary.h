#pragma once
// Captions and widths of the workbench's grid columns ("en|" + column name in lower case ->
// "Caption|width"), and the column description the browser grids are built from.
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

namespace lmr {

struct TLocalizedColumn {
  std::string Caption;
  int Width = 0;
};

class TLocalizationDictionary {
public:
  // The 145 entries of the workbench.
  TLocalizationDictionary();
  // Caption = column name and width 0 unless "en|" + lower-case name is a key. The language code is
  // not used.
  TLocalizedColumn LocalizeText(const std::string& columnName, const std::string& languageCode = "en") const;
  size_t Count() const { return FEntries.size(); }

private:
  std::unordered_map<std::string, std::string> FEntries;
};

// The dictionary shared by every session (it never changes).
const TLocalizationDictionary& WorkbenchLocalizationDictionary();

// One grid column for the browser: field, title and width from the dictionary (width only when above
// 0), title colours of the menu highlight, visibility, sorting and editing.
nlohmann::json GridColumn(const std::string& field, bool visible = true, bool sortable = false,
                          bool editable = false);

}  // namespace lmr
