#pragma once
// Renders name/value pairs as "Name"="Value" text joined by a delimiter.
#include <cstdint>
#include <string>
#include <string_view>

namespace lmr {

class TLmrNVPBuilder {
public:
  explicit TLmrNVPBuilder(std::string PDelimiter);

  void FormatNVPValuePair(std::string_view jName, std::string_view jValue);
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

  // Drops one trailing delimiter from the buffer and returns it.
  std::string ToNVP();

private:
  void AppendBare(std::string_view jName);
  std::string FDelimiter;
  std::string FBuffer;
};

}  // namespace lmr
