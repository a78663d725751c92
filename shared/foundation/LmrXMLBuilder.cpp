#include "LmrXMLBuilder.h"

#include "LmrTextBuilderValues.h"

namespace lmr {

using namespace textbuilder;

TLmrXMLBuilder::TLmrXMLBuilder() { FBuffer.reserve(256); }

void TLmrXMLBuilder::Open(std::string_view jName) {
  FBuffer += '<';
  FBuffer += jName;
  FBuffer += '>';
}

void TLmrXMLBuilder::Close(std::string_view jName) {
  FBuffer += "</";
  FBuffer += jName;
  FBuffer += '>';
}

void TLmrXMLBuilder::FormatXMLValuePair(std::string_view jName, std::string_view jValue) {
  Open(jName);
  FBuffer += jValue;
  Close(jName);
}

void TLmrXMLBuilder::AddNameValuePair(std::string_view jName, std::string_view jValue) {
  Open(jName);
  for (char c : jValue) {
    switch (c) {
      case '&': FBuffer += "&amp;"; break;
      case '<': FBuffer += "&lt;"; break;
      case '>': FBuffer += "&gt;"; break;
      case '"': FBuffer += "&quot;"; break;
      case '\'': FBuffer += "&apos;"; break;
      default: FBuffer += c;
    }
  }
  Close(jName);
}

void TLmrXMLBuilder::AddNameValuePair(std::string_view jName, int32_t jValue) {
  AddNameValuePair(jName, static_cast<int64_t>(jValue));
}

void TLmrXMLBuilder::AddNameValuePair(std::string_view jName, int64_t jValue) {
  Open(jName);
  AppendInt(FBuffer, jValue);
  Close(jName);
}

void TLmrXMLBuilder::AddNameValuePair(std::string_view jName, float jValue) {
  AddNameValuePair(jName, static_cast<double>(jValue));
}

void TLmrXMLBuilder::AddNameValuePair(std::string_view jName, double jValue) {
  Open(jName);
  AppendTwoDecimals(FBuffer, jValue);
  Close(jName);
}

void TLmrXMLBuilder::AddNameValuePair(std::string_view jName, bool jValue) {
  FormatXMLValuePair(jName, BoolText(jValue));
}

}  // namespace lmr
