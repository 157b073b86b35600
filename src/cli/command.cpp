#include "cli/command.h"

#include <cerrno>
#include <cstdlib>

namespace cli {

namespace {
std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> registry;
  return registry;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  for (const auto& entry : list) {
    if (entry == item) return true;
  }
  return false;
}
}  // namespace

bool RegisterCommand(Command command) {
  const std::string name = command.name;
  Registry()[name] = std::move(command);
  return true;
}

const std::map<std::string, Command>& Commands() { return Registry(); }

std::optional<std::string> ParsedArguments::Value(const std::string& option) const {
  auto found = values.find(option);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

bool ParsedArguments::Flag(const std::string& option) const { return flags.count(option) > 0; }

std::optional<long long> ParsedArguments::Integer(const std::string& option) const {
  auto text = Value(option);
  if (!text) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long long number = std::strtoll(text->c_str(), &end, 10);
  if (text->empty() || *end != '\0' || errno == ERANGE) {
    throw UsageError(option + " takes a whole number, not \"" + *text + "\"");
  }
  return number;
}

std::optional<double> ParsedArguments::Real(const std::string& option) const {
  auto text = Value(option);
  if (!text) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  double number = std::strtod(text->c_str(), &end);
  if (text->empty() || *end != '\0' || errno == ERANGE) {
    throw UsageError(option + " takes a number, not \"" + *text + "\"");
  }
  return number;
}

ParsedArguments ParseArguments(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                               const std::vector<std::string>& flags) {
  ParsedArguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    if (Contains(valued, name)) {
      if (inlineValue) {
        parsed.values[name] = *inlineValue;
      } else if (i + 1 < args.size()) {
        parsed.values[name] = args[++i];
      } else {
        throw UsageError(name + " needs a value");
      }
    } else if (Contains(flags, name) && !inlineValue) {
      parsed.flags[name] = true;
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
  return parsed;
}

}  // namespace cli
