#include <gtest/gtest.h>
#include <unistd.h>

#include "Descriptors.h"
#include "IPAddress.h"

using namespace lmr::platform;

TEST(Descriptors, ReadableDataAndHangUpAreReadyOthersNot) {
  int a[2], b[2];
  ASSERT_EQ(::pipe(a), 0);
  ASSERT_EQ(::pipe(b), 0);
  std::vector<bool> ready;
  EXPECT_EQ(WaitReadable({a[0], -1, b[0]}, 0, ready), 0);
  EXPECT_EQ(ready, std::vector<bool>({false, false, false}));

  ASSERT_EQ(::write(b[1], "x", 1), 1);
  EXPECT_EQ(WaitReadable({a[0], -1, b[0]}, 1000, ready), 1);
  EXPECT_EQ(ready, std::vector<bool>({false, false, true}));

  ::close(a[1]);  // the writer went away: the reader must wake to see the end
  EXPECT_EQ(WaitReadable({a[0], -1, b[0]}, 1000, ready), 2);
  EXPECT_EQ(ready, std::vector<bool>({true, false, true}));
  ::close(a[0]);
  ::close(b[0]);
  ::close(b[1]);
}

TEST(Descriptors, NoDescriptorsWaitsOnlyTheTimeOut) {
  std::vector<bool> ready{true};
  EXPECT_EQ(WaitReadable({}, 0, ready), 0);
  EXPECT_TRUE(ready.empty());
}

TEST(IPAddress, LiteralsOfBothFamiliesOnly) {
  for (const char* yes : {"127.0.0.1", "10.1.2.3", "::1", "fe80::1", "2001:db8::8a2e:370:7334", "::ffff:192.0.2.1"})
    EXPECT_TRUE(IsIPAddressText(yes)) << yes;
  for (const char* no : {"", "localhost", "256.1.1.1", "1.2.3", "[::1]", "127.0.0.1:80", " 127.0.0.1", "::1%lo0x",
                         "1.2.3.4.5"})
    EXPECT_FALSE(IsIPAddressText(no)) << no;
}
