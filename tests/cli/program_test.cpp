/*
 * Runs the built program: --help and --version succeed with their text on standard output, and a
 * run with no arguments exits with status 2.
 */
#include <gtest/gtest.h>

#include "tests/support/process.h"

using testsupport::RunProcess;

TEST(Program, HelpVersionAndUsageErrors) {
  auto help = RunProcess(SWF2PDF_CLI_PATH, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: swf2pdf"), std::string::npos);

  auto version = RunProcess(SWF2PDF_CLI_PATH, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // rfind from position 0 succeeds only at 0, so this checks the output begins with "swf2pdf ".
  EXPECT_EQ(version.out.rfind("swf2pdf ", 0), 0u);

  auto none = RunProcess(SWF2PDF_CLI_PATH, {});
  EXPECT_EQ(none.exitCode, 2);
}
