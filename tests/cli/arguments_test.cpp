/*
 * Checks cli::ParseArguments, given the arguments, the options that take a value and the flags:
 * how it sorts them (after "--" even "-odd.swf" is positional) and which command lines raise
 * cli::UsageError.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

using cli::ParseArguments;

TEST(Arguments, SplitsPositionalsValuesAndFlags) {
  auto parsed = ParseArguments({"a.swf", "-o", "out.pdf", "--frame=3", "--verbose", "--", "-odd.swf"},
                               {"-o", "--frame"}, {"--verbose"});
  EXPECT_EQ(parsed.positionals, (std::vector<std::string>{"a.swf", "-odd.swf"}));
  EXPECT_EQ(parsed.Value("-o"), "out.pdf");
  EXPECT_EQ(parsed.Integer("--frame"), 3);
  EXPECT_TRUE(parsed.Flag("--verbose"));
  EXPECT_FALSE(parsed.Value("--scale").has_value());
}

TEST(Arguments, RejectsBadCommandLines) {
  EXPECT_THROW(ParseArguments({"--nope"}, {"-o"}), cli::UsageError);
  EXPECT_THROW(ParseArguments({"-o"}, {"-o"}), cli::UsageError);
  // Parsing takes any text as a value; "x1" and "1.5e" fail only when Integer or Real reads them.
  auto parsed = ParseArguments({"--frame", "x1"}, {"--frame"});
  EXPECT_THROW(parsed.Integer("--frame"), cli::UsageError);
  auto real = ParseArguments({"--scale", "1.5e"}, {"--scale"});
  EXPECT_THROW(real.Real("--scale"), cli::UsageError);
}
