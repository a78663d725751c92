#pragma once
// Renders name/value pairs as consecutive <Name>Value</Name> elements (no root, no declaration).
#include <cstdint>
#include <string>
#include <string_view>

namespace lmr {

class TLmrXMLBuilder {
public:
  TLmrXMLBuilder();

  // Appends the element with the value as given (already rendered).
  void FormatXMLValuePair(std::string_view jName, std::string_view jValue);
  // Text values are XML-escaped (&, <, >, quotes).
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

  const std::string& ToXML() const { return FBuffer; }

private:
  void Open(std::string_view jName);
  void Close(std::string_view jName);
  std::string FBuffer;
};

}  // namespace lmr
