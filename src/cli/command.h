#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// Exit codes of the swf2pdf program.
enum ExitCode : int { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

// A wrong command line. main() prints the message with the usage hint and
// exits with kExitUsage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Any other failure: main() prints the message and exits with kExitFailure.
// Commands may throw any std::exception; this type only documents intent.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One subcommand. `run` receives the arguments after the subcommand's name
// and returns an exit code; it reports errors by throwing.
struct Command {
  std::string name;     // "info", "render", ...; "" for the default command
  std::string summary;  // one line for the general help
  std::string usage;    // full usage text shown by `swf2pdf NAME --help`
  std::function<int(const std::vector<std::string>&)> run;
};

// Commands register themselves from their own source file:
//   static const bool registered = cli::RegisterCommand({...});
bool RegisterCommand(Command command);
const std::map<std::string, Command>& Commands();

// Splits arguments into positionals and options. `valued` lists the options
// that take a value ("-o", "--frame"); `flags` those that do not. "--" ends
// option parsing. Unknown options are a UsageError.
struct ParsedArguments {
  std::vector<std::string> positionals;
  std::map<std::string, std::string> values;
  std::map<std::string, bool> flags;

  std::optional<std::string> Value(const std::string& option) const;
  bool Flag(const std::string& option) const;
  // The value as an integer or a real number; UsageError names the option
  // when the text is not a number of that kind.
  std::optional<long long> Integer(const std::string& option) const;
  std::optional<double> Real(const std::string& option) const;
};
ParsedArguments ParseArguments(const std::vector<std::string>& args,
                               const std::vector<std::string>& valued,
                               const std::vector<std::string>& flags = {});

}  // namespace cli
