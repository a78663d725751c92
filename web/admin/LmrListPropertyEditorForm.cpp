#include "LmrListPropertyEditorForm.h"

#include <algorithm>
#include <stdexcept>

#include "LmrLib.h"

namespace lmr {

std::vector<std::string> SplitListProperty(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < text.size()) {
    std::string field;
    if (text[p] == '"') {
      ++p;
      while (p < text.size()) {
        if (text[p] == '"') {
          if (p + 1 < text.size() && text[p + 1] == '"') {
            field += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        field += text[p++];
      }
    }
    while (p < text.size() && text[p] != separator) field += text[p++];
    out.push_back(field);
    if (p < text.size()) {
      ++p;  // the separator
      if (p == text.size()) out.emplace_back();
    }
  }
  return out;
}

std::string JoinListProperty(const std::vector<std::string>& items, char separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    const std::string& s = items[i];
    if (s.find(separator) == std::string::npos && s.find('"') == std::string::npos) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

bool TLmrListPropertyEditorForm::Initialise(const std::string& propertyName, const std::string& itemsText,
                                            const std::string& separator, const std::string& candidatesText) {
  Rows.clear();
  Error.clear();
  if (propertyName.empty()) return true;
  try {
    FListPropertyName = propertyName;
    Caption = "Lmr List Property Editor for: " + propertyName;
    FListSeparator = separator.empty() ? ";" : separator.substr(0, 1);
    const char sep = FListSeparator[0];
    const std::string items = itemsText.empty() && candidatesText.empty() ? kListEditorPlaceholder : itemsText;
    const std::vector<std::string> current = SplitListProperty(items, sep);

    std::vector<std::string> rows;
    if (!candidatesText.empty()) {
      std::vector<std::string> all = current;
      for (auto& c : SplitListProperty(candidatesText, sep)) all.push_back(std::move(c));
      for (const auto& s : all) {
        const bool seen = std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return text::SameText(r, s); });
        if (!seen) rows.push_back(s);
      }
      std::stable_sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
        return text::LowerCase(a) < text::LowerCase(b);
      });
    } else {
      rows = current;
    }
    int id = 0;
    for (const auto& s : rows) {
      const bool selected =
          std::any_of(current.begin(), current.end(), [&](const std::string& c) { return text::SameText(c, s); });
      Rows.push_back(TListEditorRow{++id, selected, s});
    }
    return true;
  } catch (const std::exception& e) {
    Error = std::string("TLmrListPropertyEditorForm.Initialise: ") + e.what();
    return false;
  }
}

void TLmrListPropertyEditorForm::btnOKClick() {
  std::vector<std::string> picked;
  for (const auto& r : Rows)
    if (r.Selected && !r.Item.empty() && r.Item != kListEditorPlaceholder) picked.push_back(r.Item);
  FSelectedListItems = JoinListProperty(picked, FListSeparator.empty() ? ';' : FListSeparator[0]);
}

void TLmrListPropertyEditorForm::btnCancelClick() { FSelectedListItems.clear(); }

}  // namespace lmr
