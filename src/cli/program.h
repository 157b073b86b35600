#pragma once

// The swf2pdf program: the registered commands under one CLI11 parser.

#include <string>
#include <vector>

namespace cli {

// Parses the arguments (without the program name), runs the command they
// name and returns the exit code. "convert" is taken when the first
// argument names no command; "help [COMMAND]" shows the help.
int RunProgram(std::vector<std::string> args, const std::string& version);

}  // namespace cli
