#include "LmrDateTimeEditorForm.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace lmr {

namespace {
// "yyyy-m-d", optionally followed by " h:n" or " h:n:s" (the program-wide date-time settings).
TDateTime ParseLocalFormat(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  const int n = std::sscanf(text.c_str(), "%d-%d-%d%n %d:%d%n:%d%n", &y, &mo, &d, &used, &h, &mi, &used, &s, &used);
  if (n < 3 || used != static_cast<int>(text.size())) return 0;
  if (n == 4) return 0;
  try {
    return EncodeDateTime(y, mo, d, h, mi, s);
  } catch (const std::exception&) {
    return 0;
  }
}

TDateTime ParseDayNumber(const std::string& text) {
  if (text.empty()) return 0;
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return 0;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return 0;
  if (text.size() > 9) return 0;
  return static_cast<TDateTime>(std::stol(text));
}

bool LooksLikeISO8601(const std::string& text) {
  return text.size() >= 10 && text[4] == '-' && text[7] == '-' &&
         (text.size() == 10 || text[10] == 'T' || text[10] == 't');
}
}  // namespace

TDateTime DateTimeEditorValue(const std::string& text, TDateTime now) {
  TDateTime v = LooksLikeISO8601(text) ? ConvISO8601ToUTCDateTime(text) : 0;
  if (v == 0) v = ParseLocalFormat(text);
  if (v == 0) v = ParseDayNumber(text);
  if (v == 0) v = now;
  return v;
}

std::string DateTimePickerText(TDateTime value) {
  if (value == 0 || !std::isfinite(value)) return "";
  value = std::round(value * 86400.0) / 86400.0;  // whole seconds
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

TDateTime ParseDateTimePickerText(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
  const int n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%n:%2d%n", &y, &mo, &d, &h, &mi, &used, &s, &used);
  if (n < 5 || used != static_cast<int>(text.size())) return 0;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return 0;
  try {
    return EncodeDateTime(y, mo, d, h, mi, s);
  } catch (const std::exception&) {
    return 0;
  }
}

void TLmrDateTimeEditorForm::Initialise(const std::string& propertyName, const std::string& valueText,
                                        TDateTime now) {
  Error.clear();
  Closed = propertyName.empty();
  if (Closed) return;
  try {
    Caption = "Lmr Date Time Editor for: " + propertyName;
    FOriginalText = valueText;
    PickerText = DateTimePickerText(DateTimeEditorValue(valueText, now));
    FDateTimeInput = 0;
  } catch (const std::exception& e) {
    Error = std::string("TLmrDateTimeEditorForm.Initialise: ") + e.what();
  }
}

void TLmrDateTimeEditorForm::btnOKClick(const std::string& pickerText) {
  Error.clear();
  FDateTimeInput = ParseDateTimePickerText(pickerText);
  if (FDateTimeInput == 0) {
    Error = "TLmrDateTimeEditorForm.btnOKClick: '" + pickerText + "' is not a valid date and time";
    ResultText.clear();
    return;
  }
  // Compared on the second: the picker may leave out ":00".
  const bool unchanged = std::llround(FDateTimeInput * 86400.0) == std::llround(ParseDateTimePickerText(PickerText) * 86400.0);
  ResultText = unchanged && !FOriginalText.empty() ? FOriginalText : DateTimeToISO8601UTC(FDateTimeInput);
}

void TLmrDateTimeEditorForm::btnCancelClick() {
  FDateTimeInput = 0;
  ResultText.clear();
}

}  // namespace lmr
