/*
 * Keeps the registered subcommands in a map keyed by name, made on first use so that other files'
 * static initialisers can register; Commands lists the default first, the rest alphabetically.
 */
#include "cli/command.h"

#include <algorithm>
#include <map>

namespace cli {

namespace {
std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> registry;
  return registry;
}
}  // namespace

bool RegisterCommand(Command command) {
  const std::string name = command.name;
  // A later command with the same name replaces the earlier one.
  Registry()[name] = std::move(command);
  return true;
}

std::vector<Command> Commands() {
  std::vector<Command> commands;
  for (const auto& [name, command] : Registry()) commands.push_back(command);
  std::stable_partition(commands.begin(), commands.end(),
                        [](const Command& command) { return command.name == kDefaultCommand; });
  return commands;
}

}  // namespace cli
