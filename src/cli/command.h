#pragma once

// The subcommands of the swf2pdf program. Each command_*.cpp registers one
// with its options, defined once with CLI11 so that help, long and short
// forms, --opt=value and errors for unknown options are generated.

#include <CLI/CLI.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// Exit codes of the swf2pdf program; an interrupted run exits with 128 plus
// the signal's number (130 for Ctrl-C).
enum ExitCode : int { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

// A wrong command line found after parsing (a value out of range, options
// that do not go together). The program prints the message and a hint and
// exits with kExitUsage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Any other failure: the program prints the message and exits with
// kExitFailure. Commands may throw any std::exception; this type only
// documents intent.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One subcommand. `define` adds the command's options to its CLI11 app and
// returns what runs the command once the line has been parsed into them;
// that returns the exit code and reports errors by throwing.
struct Command {
  std::string name;     // "convert", "info", ...
  std::string summary;  // one line for the general help
  std::function<std::function<int()>(CLI::App& command)> define;
};

// Commands register themselves from their own source file:
//   const bool registered = cli::RegisterCommand({...});
bool RegisterCommand(Command command);
// In the order the general help lists them: convert first, then by name.
std::vector<Command> Commands();

// The name of the command used when the first argument names none.
inline constexpr const char* kDefaultCommand = "convert";

}  // namespace cli
