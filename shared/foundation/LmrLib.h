#pragma once
// Small routines shared by every program: numbers, GUIDs, delimited lists, masks, HTML and URL
// texts, dates as text and hashes. Each routine stands alone and may be called from any thread.
#include <string>
#include <vector>

#include "LmrDateConvLib.h"
#include "LmrMask.h"

namespace lmr {

// Program-wide number format: "." as decimal separator whatever the machine's locale.
struct TLmrFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "yyyy/mm/dd";
  std::string ShortTimeFormat = "hh:nn:ss";
};
// Read-only after start-up.
const TLmrFormatSettings& LmrFormatSettings();
// Fills the format from the locale and forces "." (server programs: "," thousands separator;
// programs parsing date texts: "-" and ":" separators, "yyyy/mm/dd" and "hh:nn:ss"). Call before threads start.
void InitialiseLmrFormatSettings(bool serverProgram, bool parsesDateTexts);

// Small text helpers (ASCII case rules), in their own namespace so that files with private
// helpers of the same names can still include this header.
namespace text {
std::string LowerCase(const std::string& text);
std::string UpperCase(const std::string& text);
std::string Trim(const std::string& text);
bool SameText(const std::string& a, const std::string& b);
bool StartsText(const std::string& prefix, const std::string& text);
bool EndsText(const std::string& suffix, const std::string& text);
bool ContainsText(const std::string& text, const std::string& sub);
// Every occurrence of `from`, ignoring case.
std::string ReplaceTextIgnoreCase(const std::string& text, const std::string& from, const std::string& to);
}  // namespace text

// Numbers and small values.
std::string FloatToStrTwoDecimals(double value);  // "12.50"; "Error" for NaN/infinity
int BoolToInt(bool value);
void GetSeverityName(int severity, int& level, std::string& name);
std::string CreateGUIDString();  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", empty on failure

// Delimited texts, masks and quotes.
int CountDelimitedFields(const std::string& text, const std::string& delimiter);
std::string ExtractDelimitedField(const std::string& text, const std::string& delimiter, int n);
std::vector<std::string> CreateStringListFromDelimitedText(const std::string& text, char delimiter, bool sorted);
std::vector<std::string> DelimitedTextToStringList(const std::string& text, const std::string& delimiter,
                                                   bool sorted);
std::string MergeDelimitedLists(const std::string& list1, const std::string& list2, int& fieldCount,
                                char delimiter);
std::string RemoveDuplicateDelimiters(const std::string& text, char delimiter);
std::string FindMaskMatchingText(const std::vector<std::string>& masks, const std::string& text);
std::string RemoveEnclosingChar(const std::string& text, char c);
std::string StripEnclosingChar(const std::string& text, char c);
void ReplacePlaceholder(std::string& text, const std::string& placeholder, const std::string& replacement,
                        const std::string& marker);
bool IsEndpointConfigSettingName(const std::string& name);

// HTML and URL texts.
std::string HTMLEntityDecode(const std::string& text);
std::string HTMLToPlainText(const std::string& text);
std::string NVPTextToHTML(const std::string& text);
std::string HTMLEncode(const std::string& text);  // & < > " ' as entities
std::string URLEncode(const std::string& text);   // all but A-Z a-z 0-9 - _ . ~ as %XX
std::string URLDecode(const std::string& text);   // %XX and "+" as blank; bad escapes kept
std::string GetURLRoot(const std::string& url);
std::string GetURLPort(const std::string& url);

// Dates as text (no local format involved).
std::string DateTimeToSQLString(TDateTime value);    // '2024-02-15 13:45:30'
std::string DateTimeToStampString(TDateTime value);  // 2024-02-15:13:45:30

// Hashes.
std::string MD5OfString(const std::string& text);    // 32 upper-case hex digits over the UTF-8 bytes
std::string GetSHA256Hash(const std::string& text);  // 64 lower-case hex digits over the UTF-8 bytes

}  // namespace lmr
