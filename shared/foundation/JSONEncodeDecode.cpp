#include "JSONEncodeDecode.h"

namespace lmr {

namespace {

const char kHex[] = "0123456789ABCDEF";

void AppendU16(std::string& out, unsigned unit) {
  out += "\\u";
  out += kHex[(unit >> 12) & 0xF];
  out += kHex[(unit >> 8) & 0xF];
  out += kHex[(unit >> 4) & 0xF];
  out += kHex[unit & 0xF];
}

}  // namespace

bool DecodeUTF8CodePoint(std::string_view text, size_t& pos, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    cp = b0;
    ++pos;
    return true;
  }
  int len = 0;
  char32_t value = 0;
  char32_t minValue = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    value = b0 & 0x1F;
    minValue = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    value = b0 & 0x0F;
    minValue = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    value = b0 & 0x07;
    minValue = 0x10000;
  } else {
    ++pos;
    return false;
  }
  if (pos + len > text.size()) {
    ++pos;
    return false;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return false;
    }
    value = (value << 6) | (b & 0x3F);
  }
  if (value < minValue || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return false;
  }
  cp = value;
  pos += len;
  return true;
}

void AppendJSONEscaped(std::string& out, std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80) {
      if (c == '"' || c == '/' || c == '\\') out += '\\';
      out += c;
      ++pos;
      continue;
    }
    char32_t cp = 0;
    if (!DecodeUTF8CodePoint(text, pos, cp)) cp = 0xFFFD;
    switch (cp) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (cp >= 0x10000) {
          const char32_t v = cp - 0x10000;
          AppendU16(out, 0xD800 + static_cast<unsigned>(v >> 10));
          AppendU16(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
        } else {
          AppendU16(out, static_cast<unsigned>(cp));
        }
    }
  }
}

std::string JSONEscapeString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 8);
  AppendJSONEscaped(out, text);
  return out;
}

std::string JSONUnescapeString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    const char n = text[i + 1];
    char r = 0;
    switch (n) {
      case '/': r = '/'; break;
      case 'b': r = '\b'; break;
      case 't': r = '\t'; break;
      case 'n': r = '\n'; break;
      case 'f': r = '\f'; break;
      case 'r': r = '\r'; break;
      case '\\': r = '\\'; break;
      default: break;
    }
    if (r != 0) {
      out += r;
    } else {
      out += c;
      out += n;
    }
    i += 2;
  }
  return out;
}

}  // namespace lmr
