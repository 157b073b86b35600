// The swf2pdf command line: one program, one subcommand per source file.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/command.h"

#ifndef SWF2PDF_VERSION
#define SWF2PDF_VERSION "0.0.0"
#endif

namespace {

void PrintHelp() {
  std::printf(
      "usage: swf2pdf MOVIE.swf... [-o OUT.pdf]\n"
      "       swf2pdf COMMAND [ARGS...]\n"
      "\n"
      "Turns Flash movies into PDF documents with one page per frame.\n"
      "\n"
      "commands:\n");
  for (const auto& [name, command] : cli::Commands()) {
    if (name.empty()) continue;
    std::printf("  %-8s %s\n", name.c_str(), command.summary.c_str());
  }
  std::printf(
      "\n"
      "options:\n"
      "  --help     show this help (swf2pdf COMMAND --help for a command's)\n"
      "  --version  show the version\n"
      "\n"
      "exit status: 0 success, 1 a conversion or command failed, 2 usage error\n");
}

bool WantsHelp(const std::vector<std::string>& args) {
  for (const auto& arg : args) {
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintHelp();
    return cli::kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    PrintHelp();
    return cli::kExitSuccess;
  }
  if (args[0] == "--version") {
    std::printf("swf2pdf %s\n", SWF2PDF_VERSION);
    return cli::kExitSuccess;
  }

  const auto& commands = cli::Commands();
  const cli::Command* command = nullptr;
  if (auto named = commands.find(args[0]); named != commands.end() && !args[0].empty()) {
    command = &named->second;
    args.erase(args.begin());
  } else if (auto conversion = commands.find(""); conversion != commands.end()) {
    command = &conversion->second;
  } else {
    std::fprintf(stderr, "swf2pdf: unknown command \"%s\"\n",
                 args[0].c_str());
    return cli::kExitUsage;
  }

  if (WantsHelp(args)) {
    std::printf("%s", command->usage.c_str());
    return cli::kExitSuccess;
  }
  try {
    return command->run(args);
  } catch (const cli::UsageError& error) {
    std::fprintf(stderr, "swf2pdf: %s\n%s", error.what(), command->usage.c_str());
    return cli::kExitUsage;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "swf2pdf: %s\n", error.what());
    return cli::kExitFailure;
  }
}
