#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ConfiguratorFiles.h"

namespace lmr {
namespace {

namespace fs = std::filesystem;

class TConfiguratorFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("lmr_cfgfiles_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }

  std::string PathOf(const std::string& name) const { return (FDir / name).string(); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(PathOf(name), std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path FDir;
};

TEST_F(TConfiguratorFilesTest, ReplaceStringsInFileRefusesBadLists) {
  Write("sample.ini", "a");
  std::vector<std::string> one{"a"}, two{"a", "b"}, none;
  struct TCase {
    const std::vector<std::string>* Old;
    const std::vector<std::string>* New;
    const char* Error;
  } cases[] = {
      {nullptr, &one, "OldStrings array or NewString array is unassigned."},
      {&one, nullptr, "OldStrings array or NewString array is unassigned."},
      {&none, &one, "OldStrings array or NewString array is empty."},
      {&one, &none, "OldStrings array or NewString array is empty."},
      {&one, &two, "OldStrings array count does not match NewString count."},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReplaceStringsInFile(PathOf("sample.ini"), PathOf("custom.ini"), c.Old, error, c.New));
    EXPECT_EQ(error, c.Error);
    EXPECT_FALSE(fs::exists(PathOf("custom.ini")));
  }
}

TEST_F(TConfiguratorFilesTest, ReplaceStringsInFileReplacesEveryCaseInOrder) {
  Write("sample.ini", "[server]\n;protocol = http\n;PROTOCOL = HTTP\nx;Protocol = Http;\n;http_port = 3000\n");
  std::vector<std::string> oldStrings{";protocol = http", ";http_port = 3000"};
  std::vector<std::string> newStrings{"protocol = https", "http_port = "};
  std::string error;
  ASSERT_TRUE(ReplaceStringsInFile(PathOf("sample.ini"), PathOf("custom.ini"), &oldStrings, error, &newStrings));
  EXPECT_EQ(error, "");
  EXPECT_EQ(Read("custom.ini"), "[server]\nprotocol = https\nprotocol = https\nxprotocol = https;\nhttp_port = \n");
  // The source stays as it was.
  EXPECT_EQ(Read("sample.ini"), "[server]\n;protocol = http\n;PROTOCOL = HTTP\nx;Protocol = Http;\n;http_port = 3000\n");
}

TEST_F(TConfiguratorFilesTest, ReplaceStringsInFileMissingSourceKeepsTarget) {
  Write("custom.ini", "previous");
  std::vector<std::string> oldStrings{"a"}, newStrings{"b"};
  std::string error;
  EXPECT_FALSE(ReplaceStringsInFile(PathOf("sample.ini"), PathOf("custom.ini"), &oldStrings, error, &newStrings));
  EXPECT_NE(error, "");
  EXPECT_EQ(Read("custom.ini"), "previous");
}

TEST_F(TConfiguratorFilesTest, WriteFileWholeSetsModeWhateverTheUmask) {
  Write("server.key", "KEY");
  mode_t old = ::umask(0);
  CopyFileWhole(PathOf("server.key"), PathOf("key.pem"), 0600);
  WriteFileWholeOrThrow(PathOf("cert.pem"), "CERT", 0644);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(PathOf("key.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(PathOf("cert.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(Read("key.pem"), "KEY");
  // Nothing but the two written files and the source remain (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 3);
}

TEST_F(TConfiguratorFilesTest, WriteFileWholeIntoMissingFolderThrows) {
  EXPECT_THROW(WriteFileWholeOrThrow(PathOf("nofolder/x.json"), "{}", 0644), std::runtime_error);
}

TEST(SplitURIProtocolAndPort, SchemeAndPort) {
  struct TCase {
    const char* Uri;
    const char* Protocol;
    const char* Port;
  } cases[] = {
      {"https://dash.example.com:3443/", "https", "3443"},
      {"http://dash.example.com/", "http", ""},
      {"http://dash.example.com", "http", ""},
      {"https://[::1]:8443/grafana", "https", "8443"},
      {"https://[::1]/grafana", "https", ""},
      {"https://user:secret@dash:99/?a=b:c", "https", "99"},
  };
  for (const auto& c : cases) {
    std::string protocol, port;
    SplitURIProtocolAndPort(c.Uri, protocol, port);
    EXPECT_EQ(protocol, c.Protocol) << c.Uri;
    EXPECT_EQ(port, c.Port) << c.Uri;
  }
}

}  // namespace
}  // namespace lmr
