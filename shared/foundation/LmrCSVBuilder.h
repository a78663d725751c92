#pragma once
// Renders name/value pairs as a CSV header line and a value line (SQL-literal quoting).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lmr {

class TLmrCSVBuilder {
public:
  // Single quote by default, double quote when PUseDoubleQuotes.
  explicit TLmrCSVBuilder(bool PUseDoubleQuotes = false);
  // Values only (no header), in a buffer of at least `valuesOnlyBytes`.
  TLmrCSVBuilder(bool PUseDoubleQuotes, size_t valuesOnlyBytes);

  // Appends the quoted name to the header and the rendered value to the values.
  void FormatCSVValuePair(std::string_view jName, std::string_view jValue);
  // Backslashes and single quotes doubled, enclosed in the quote character; NUL is dropped.
  void AddNameValuePair(std::string_view jName, std::string_view jValue);
  void AddNameValuePair(std::string_view jName, const std::string& jValue) {
    AddNameValuePair(jName, std::string_view(jValue));
  }
  void AddNameValuePair(std::string_view jName, const char* jValue) {
    AddNameValuePair(jName, std::string_view(jValue));
  }
  void AddNameValuePair(std::string_view jName, int32_t jValue);
  void AddNameValuePair(std::string_view jName, int64_t jValue);
  void AddNameValuePair(std::string_view jName, float jValue);
  void AddNameValuePair(std::string_view jName, double jValue);
  void AddNameValuePair(std::string_view jName, bool jValue);
  // Date-time (day number) as "YYYY-MM-DD hh:mm:ss", added as a text value.
  void AddNameValueDatePair(std::string_view jName, double jValue);

  // Header without its trailing ","; the header buffer is emptied.
  std::string ToCSVHeader();
  // Values without the trailing ","; the value buffer is kept.
  std::string ToCSVValues() const;
  // The same, taking the value buffer (left empty).
  std::string TakeCSVValues();
  // From now on only the values are kept (no header), in a buffer of at least `bytes`.
  void ValuesOnly(size_t bytes);

  char Quotes() const { return FQuotes; }

private:
  void AppendHeader(std::string_view jName);
  char FQuotes;
  bool FWithHeader = true;
  std::string FHeader;
  std::string FValues;
};

}  // namespace lmr
