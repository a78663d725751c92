#pragma once
// The date-time editor: the stored value shown in a picker as its clock time, no zone conversion.
#include <string>

#include "LmrDateConvLib.h"

namespace lmr {

// Stored text as a date-time: ISO 8601, else "yyyy-mm-dd[ hh:nn[:ss]]", else a whole day number, else now.
TDateTime DateTimeEditorValue(const std::string& text, TDateTime now);
// "yyyy-mm-ddThh:nn:ss" for the picker; "" for 0.
std::string DateTimePickerText(TDateTime value);
// The picker's text back; 0 when it is not a date-time.
TDateTime ParseDateTimePickerText(const std::string& text);

class TLmrDateTimeEditorForm {
public:
  // An empty name closes the dialog at once (Closed set).
  void Initialise(const std::string& propertyName, const std::string& valueText, TDateTime now);
  // The picked time becomes the result; the stored text is that time as ISO 8601 with "Z", or the
  // original text when the picker still shows the initial value.
  void btnOKClick(const std::string& pickerText);
  void btnCancelClick();

  std::string Caption = "Lmr Date Time Editor";
  bool Closed = false;
  TDateTime FDateTimeInput = 0;
  std::string PickerText;   // initial picker value
  std::string ResultText;   // text to store after OK
  std::string Error;

private:
  std::string FOriginalText;
};

}  // namespace lmr
