#include <gtest/gtest.h>

#include "LmrTextEncoding.h"

using namespace lmr;

TEST(TextEncoding, ByteOrderMarkSelectsTheEncoding) {
  struct Case {
    std::string bytes, expected;
  } cases[] = {
      {"plain \xC3\xA9", "plain \xC3\xA9"},
      {"\xEF\xBB\xBFh\xC3\xA9", "h\xC3\xA9"},
      {std::string("\xFF\xFEh\0\xE9\0", 6), "h\xC3\xA9"},
      {std::string("\xFE\xFF\0h\0\xE9", 6), "h\xC3\xA9"},
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},  // surrogate pair
      {std::string("\xFF\xFE\x3D\xD8", 4), "\xEF\xBF\xBD"},              // lone surrogate
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeTextWithBOM(c.bytes), c.expected);
}
