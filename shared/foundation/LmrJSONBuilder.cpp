#include "LmrJSONBuilder.h"

#include "JSONEncodeDecode.h"
#include "LmrTextBuilderValues.h"

namespace lmr {

using namespace textbuilder;

TLmrJSONBuilder::TLmrJSONBuilder(bool PEscapeEncodeJSONdata) : FEscapeEncodeJSONdata(PEscapeEncodeJSONdata) {
  FBuffer.reserve(256);
}

void TLmrJSONBuilder::AddNameValuePair(std::string_view jName, std::string_view jValue) {
  FBuffer += '"';
  FBuffer += jName;
  FBuffer += "\":\"";
  if (FEscapeEncodeJSONdata)
    AppendJSONEscaped(FBuffer, jValue);
  else
    FBuffer += jValue;
  FBuffer += "\",";
}

void TLmrJSONBuilder::AppendBareName(std::string_view jName) {
  FBuffer += '"';
  FBuffer += jName;
  FBuffer += "\":";
}

void TLmrJSONBuilder::AddNameValuePair(std::string_view jName, int32_t jValue) {
  AddNameValuePair(jName, static_cast<int64_t>(jValue));
}

void TLmrJSONBuilder::AddNameValuePair(std::string_view jName, int64_t jValue) {
  AppendBareName(jName);
  AppendInt(FBuffer, jValue);
  FBuffer += ',';
}

void TLmrJSONBuilder::AddNameValuePair(std::string_view jName, float jValue) {
  AddNameValuePair(jName, static_cast<double>(jValue));
}

void TLmrJSONBuilder::AddNameValuePair(std::string_view jName, double jValue) {
  AppendBareName(jName);
  AppendTwoDecimals(FBuffer, jValue);
  FBuffer += ',';
}

void TLmrJSONBuilder::AddNameValuePair(std::string_view jName, bool jValue) {
  AppendBareName(jName);
  FBuffer += jValue ? "true" : "false";
  FBuffer += ',';
}

std::string TLmrJSONBuilder::ToJson() const {
  std::string out;
  out.reserve(FBuffer.size() + 2);
  out += '{';
  if (!FBuffer.empty()) out.append(FBuffer, 0, FBuffer.size() - 1);
  out += '}';
  return out;
}

}  // namespace lmr
