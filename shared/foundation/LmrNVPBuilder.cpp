#include "LmrNVPBuilder.h"

#include "LmrTextBuilderValues.h"

namespace lmr {

using namespace textbuilder;

TLmrNVPBuilder::TLmrNVPBuilder(std::string PDelimiter) : FDelimiter(std::move(PDelimiter)) {
  FBuffer.reserve(256);
}

void TLmrNVPBuilder::FormatNVPValuePair(std::string_view jName, std::string_view jValue) {
  FBuffer += jName;
  FBuffer += '=';
  FBuffer += jValue;
  FBuffer += FDelimiter;
}

void TLmrNVPBuilder::AddNameValuePair(std::string_view jName, std::string_view jValue) {
  FBuffer += '"';
  FBuffer += jName;
  FBuffer += "\"=\"";
  FBuffer += jValue;
  FBuffer += '"';
  FBuffer += FDelimiter;
}

void TLmrNVPBuilder::AppendBare(std::string_view jName) {
  FBuffer += jName;
  FBuffer += '=';
}

void TLmrNVPBuilder::AddNameValuePair(std::string_view jName, int32_t jValue) {
  AddNameValuePair(jName, static_cast<int64_t>(jValue));
}

void TLmrNVPBuilder::AddNameValuePair(std::string_view jName, int64_t jValue) {
  AppendBare(jName);
  AppendInt(FBuffer, jValue);
  FBuffer += FDelimiter;
}

void TLmrNVPBuilder::AddNameValuePair(std::string_view jName, float jValue) {
  AddNameValuePair(jName, static_cast<double>(jValue));
}

void TLmrNVPBuilder::AddNameValuePair(std::string_view jName, double jValue) {
  AppendBare(jName);
  AppendTwoDecimals(FBuffer, jValue);
  FBuffer += FDelimiter;
}

void TLmrNVPBuilder::AddNameValuePair(std::string_view jName, bool jValue) {
  AppendBare(jName);
  FBuffer += BoolText(jValue);
  FBuffer += FDelimiter;
}

std::string TLmrNVPBuilder::ToNVP() {
  if (!FDelimiter.empty() && FBuffer.size() >= FDelimiter.size() &&
      FBuffer.compare(FBuffer.size() - FDelimiter.size(), FDelimiter.size(), FDelimiter) == 0)
    FBuffer.resize(FBuffer.size() - FDelimiter.size());
  return FBuffer;
}

}  // namespace lmr
