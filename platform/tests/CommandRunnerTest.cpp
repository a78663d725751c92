#include "CommandRunner.h"

#include <gtest/gtest.h>

#include <filesystem>

using lmr::platform::SystemCommandRunner;
using lmr::platform::TCommandResult;

TEST(CommandRunner, CapturesOutputAndErrorWithoutShell) {
  TCommandResult r = SystemCommandRunner().Run({"echo", "a;b", "$HOME", "`id`"}, "", 0);
  EXPECT_TRUE(r.Started);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "a;b $HOME `id`\n");

  r = SystemCommandRunner().Run({"sh", "-c", "echo out; echo err >&2; exit 3"}, "", 10000);
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_EQ(r.Output, "out\nerr\n");
}

TEST(CommandRunner, RunsInWorkingFolder) {
  auto dir = std::filesystem::canonical(std::filesystem::temp_directory_path());
  TCommandResult r = SystemCommandRunner().Run({"pwd"}, dir.string(), 10000);
  EXPECT_EQ(r.Output, dir.string() + "\n");
  r = SystemCommandRunner().Run({"pwd"}, "/no/such/folder", 10000);
  EXPECT_FALSE(r.Started);
  EXPECT_NE(r.Error.find("No such file or directory"), std::string::npos) << r.Error;
}

TEST(CommandRunner, MissingProgramIsNotStarted) {
  TCommandResult r = SystemCommandRunner().Run({"lmr-no-such-program"}, "", 10000);
  EXPECT_FALSE(r.Started);
  EXPECT_EQ(r.Error, "Cannot start lmr-no-such-program: No such file or directory");
  EXPECT_FALSE(SystemCommandRunner().Run({}, "", 0).Started);
}

TEST(CommandRunner, KillsCommandThatOutlivesItsTimeout) {
  struct {
    std::vector<std::string> argv;
  } cases[] = {{{"sh", "-c", "echo started; sleep 30"}},
               // closes its output first: still killed at the time-out
               {{"sh", "-c", "echo started; exec >/dev/null 2>&1; sleep 30"}}};
  for (const auto& c : cases) {
    TCommandResult r = SystemCommandRunner().Run(c.argv, "", 300);
    EXPECT_TRUE(r.Started);
    EXPECT_TRUE(r.TimedOut);
    EXPECT_EQ(r.ExitCode, -1);
    EXPECT_EQ(r.Output, "started\n");
    EXPECT_EQ(r.Error, "Command sh did not finish within 300 ms and was killed");
  }
}
