#pragma once
// The list property editor: a ";"-separated list shown as ticked rows, with suggestions to add.
#include <string>
#include <vector>

namespace lmr {

constexpr const char* kListEditorPlaceholder = "<enter a item value>";

struct TListEditorRow {
  int ID = 0;
  bool Selected = false;
  std::string Item;
};

// Strict splitting at the separator; a field may be quoted with double quotes ("" inside is one quote).
std::vector<std::string> SplitListProperty(const std::string& text, char separator);
// Joins with the separator; a field holding the separator or a quote is quoted.
std::string JoinListProperty(const std::vector<std::string>& items, char separator);

class TLmrListPropertyEditorForm {
public:
  // False (and Error set) when it failed; an empty name fills nothing.
  bool Initialise(const std::string& propertyName, const std::string& itemsText, const std::string& separator,
                  const std::string& candidatesText);
  // The ticked, non-empty items in row order.
  void btnOKClick();
  void btnCancelClick();

  std::string Caption = "Lmr List Property Editor";
  std::string FListPropertyName;
  std::string FListSeparator = ";";
  std::string FSelectedListItems;
  std::vector<TListEditorRow> Rows;
  std::string Error;
};

}  // namespace lmr
