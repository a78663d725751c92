#pragma once
// Renders name/value pairs as one flat JSON object.
#include <cstdint>
#include <string>
#include <string_view>

namespace lmr {

class TLmrJSONBuilder {
public:
  explicit TLmrJSONBuilder(bool PEscapeEncodeJSONdata);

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

  // "{" + pairs + "}"; the buffer is kept.
  std::string ToJson() const;

private:
  void AppendBareName(std::string_view jName);
  bool FEscapeEncodeJSONdata;
  std::string FBuffer;
};

}  // namespace lmr
