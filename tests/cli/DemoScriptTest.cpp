// make run's demo script: it runs the shipped demo job and leaves no new file
// in the checkout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CliSupport.h"

namespace rowsmith::cli_test {
namespace {

using ::testing::HasSubstr;

CliResult checkoutStatus() {
  return runProgram("/usr/bin/git",
                    {"-C", ROWSMITH_SOURCE_DIR, "status", "--porcelain", "--untracked-files=all"},
                    {});
}

TEST(DemoScript, RunsTheDemoJobAndLeavesNoNewFileInTheCheckout) {
  if (!std::filesystem::exists(ROWSMITH_SOURCE_DIR "/.git"))
    GTEST_SKIP() << "the sources are not a git checkout";
  const CliResult before = checkoutStatus();
  ASSERT_EQ(before.status, 0) << before.err;

  CliOptions options;
  options.environment = {"DISPLAY", "WAYLAND_DISPLAY"};
  const CliResult demo =
      runProgram(ROWSMITH_SOURCE_DIR "/scripts/run-demo", {ROWSMITH_BINARY_DIR}, options);
  ASSERT_EQ(demo.status, 0) << demo.out << demo.err;
  // The run says where its undo journal went: into the build folder.
  EXPECT_THAT(demo.out + demo.err,
              HasSubstr("in the undo journal " ROWSMITH_BINARY_DIR "/demo-run."));

  const CliResult after = checkoutStatus();
  EXPECT_EQ(after.out, before.out);
}

}  // namespace
}  // namespace rowsmith::cli_test
