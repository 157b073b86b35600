/*
 * Builds the swf2pdf command line on CLI11. RunProgram registers every command from Commands(),
 * adds a help command, and calls the runner that the chosen command's define function returned.
 * HelpFormatter shapes all help and usage text, and Wrapped breaks long descriptions at spaces.
 * When the first argument is not a top-level word, the default command is put in front, so
 * "swf2pdf a.swf" runs as "swf2pdf convert a.swf". Parse errors and UsageError print the message
 * with the relevant usage and return kExitUsage; any other exception returns kExitFailure.
 */
#include "cli/program.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <sstream>

#include "cli/command.h"

namespace cli {

namespace {

constexpr const char* kDescription =
    "swf2pdf turns Flash movies (SWF) into PDF documents with one page per frame.";

constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kOptionColumn = 30;

// Text broken into lines of at most `width` characters at spaces; line
// feeds in the text start new lines (an empty line between paragraphs).
std::string Wrapped(const std::string& text, std::size_t width) {
  std::string out;
  std::size_t lineLength = 0;
  std::size_t start = 0;
  // The `<=` lets the loop run one more time at the end, so the word that ends at text.size() is
  // still emitted.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
    const std::string word = text.substr(start, end - start);
    if (!word.empty()) {
      // A word longer than `width` is still placed whole on its own line. For example, at width
      // 10, "aaaa bbbbbb" gives 4 + 1 + 6 = 11, so "bbbbbb" starts a new line.
      if (lineLength > 0 && lineLength + 1 + word.size() > width) {
        out += '\n';
        lineLength = 0;
      } else if (lineLength > 0) {
        out += ' ';
        ++lineLength;
      }
      out += word;
      lineLength += word.size();
    }
    // Two line feeds in a row leave an empty line. Repeated spaces produce empty words, which are
    // dropped.
    if (end < text.size() && text[end] == '\n') {
      out += '\n';
      lineLength = 0;
    }
    start = end + 1;
  }
  return out;
}

// Usage lines in the usual lower-case form, the program's own lines for the
// general help and the default command, descriptions wrapped to the width
// of a terminal, and value names without the validators' notes.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() {
    // The empty REQUIRED label hides CLI11's marker on required options.
    label("Usage", "usage");
    label("OPTIONS", "OPTIONS");
    label("REQUIRED", "");
    column_width(kOptionColumn);
  }
  std::string make_usage(const CLI::App* app, std::string) const override {
    // The top level gets fixed usage lines that show the convert word as optional.
    if (app->get_parent() == nullptr) {
      return "usage: swf2pdf [convert] MOVIE|DIR... [OPTIONS]\n"
             "       swf2pdf COMMAND [ARGS...]\n"
             "       swf2pdf help [COMMAND]\n";
    }
    if (app->get_name() == kDefaultCommand) return "usage: swf2pdf [convert] MOVIE|DIR... [OPTIONS]\n";
    return CLI::Formatter::make_usage(app, "swf2pdf " + app->get_name());
  }
  // The usage lines first, as GNU programs (and help2man, which makes the
  // manual from this text) have them; then the description.
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    // Sub mode prints a command in its expanded form instead of the full page.
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    return make_usage(app, name) + "\n" + make_description(app) + make_positionals(app) + make_groups(app, mode) +
           make_subcommands(app, mode) + "\n" + make_footer(app);
  }
  std::string make_description(const CLI::App* app) const override {
    const std::string description = app->get_description();
    return description.empty() ? std::string() : Wrapped(description, kHelpWidth) + "\n\n";
  }
  // A command in the list: its first line only.
  std::string make_subcommand(const CLI::App* sub) const override {
    std::stringstream out;
    const std::string description = sub->get_description();
    // Only the text before the first line feed is listed. RunProgram puts the summary there.
    CLI::detail::format_help(out, sub->get_name(),
                             Wrapped(description.substr(0, description.find('\n')), kHelpWidth - kOptionColumn),
                             column_width_);
    return out.str();
  }
  // "--overwrite,--no-overwrite" without CLI11's note of the negated default.
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    std::string name = CLI::Formatter::make_option_name(option, positional);
    // Every "{...}" group is removed, so "--overwrite,--no-overwrite{false}" becomes
    // "--overwrite,--no-overwrite".
    for (std::size_t open; (open = name.find('{')) != std::string::npos;) {
      name.erase(open, name.find('}', open) - open + 1);
    }
    return name;
  }
  std::string make_option_opts(const CLI::Option* option) const override {
    // Flags take no value, so they show no value name.
    if (option->get_type_size() == 0) return {};
    std::string type = option->get_type_name();
    // Only the part of the type name before the first ':' is kept.
    type = type.substr(0, type.find(':'));
    // Options that take any number of values show "..." after the type.
    if (option->get_expected_max() == CLI::detail::expected_max_vector_size) type += "...";
    return type.empty() ? std::string() : " " + type;
  }
  std::string make_option_desc(const CLI::Option* option) const override {
    return Wrapped(option->get_description(), kHelpWidth - kOptionColumn);
  }
};

bool IsTopLevelWord(const std::string& arg, const CLI::App& app) {
  // The top-level parser handles these words itself, so "convert" must not be put in front of
  // them.
  if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "--version") return true;
  // An empty filter lists every registered subcommand, not only the parsed ones.
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() == arg) return true;
  }
  return false;
}

// The usage lines of a command, for error messages.
std::string UsageOf(const CLI::App& command) {
  const HelpFormatter formatter;
  return formatter.make_usage(&command, command.get_parent() ? "swf2pdf " + command.get_name() : "swf2pdf");
}

void PrintUsageError(const std::string& message, const CLI::App& command) {
  // For the convert command this prints "swf2pdf: MESSAGE", the usage lines, then "Run 'swf2pdf
  // help convert' for the options.".
  std::fprintf(stderr, "swf2pdf: %s\n%sRun 'swf2pdf help%s%s' for the options.\n", message.c_str(),
               UsageOf(command).c_str(), command.get_parent() ? " " : "",
               command.get_parent() ? command.get_name().c_str() : "");
}

}  // namespace

int RunProgram(std::vector<std::string> args, const std::string& version) {
  CLI::App app{kDescription, "swf2pdf"};
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "show this help; 'swf2pdf help COMMAND' shows one command's");
  app.set_help_all_flag("--help-all", "show the help of every command");
  app.set_version_flag("--version", "swf2pdf " + version, "show the version");
  // Exactly one command must be named for the parse to succeed.
  app.require_subcommand(1, 1);

  std::map<const CLI::App*, std::function<int()>> runners;
  CLI::App* convert = nullptr;
  for (const Command& command : Commands()) {
    CLI::App* sub = app.add_subcommand(command.name, command.summary);
    // define sets up the command's options on `sub` and returns the function that runs the
    // command. runners maps each parsed subcommand to its function.
    runners[sub] = command.define(*sub);
    // The summary lists the command; the help of the command adds its
    // own explanation below it.
    const std::string details = sub->get_description();
    // If define left the description as the summary, it is kept once. Otherwise the summary
    // becomes the first line, which is what make_subcommand lists.
    sub->description(details == command.summary ? details : command.summary + "\n\n" + details);
    if (command.name == kDefaultCommand) convert = sub;
  }
  CLI::App* help = app.add_subcommand("help", "show the help of the program or of one command");
  std::string topic;
  help->add_option("COMMAND", topic, "the command to explain");
  if (convert) {
    // The footer is a callback, so convert's help is rendered only when the help is printed, after
    // every option has been defined.
    app.footer([convert] {
      return "The default command, convert (the word may be left out):\n\n" + convert->help() +
             "\nexit status: 0 success, 1 a movie or file failed, 2 usage error, 128 + N when stopped by\n"
             "signal N (130 for Ctrl-C)";
    });
  }

  // With no arguments, the help goes to stderr and the run counts as a usage error.
  if (args.empty()) {
    std::fputs(app.help().c_str(), stderr);
    return kExitUsage;
  }
  if (!IsTopLevelWord(args[0], app)) args.insert(args.begin(), kDefaultCommand);
  std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
  try {
    app.parse(args);
  } catch (const CLI::Success& success) {
    // --help, --help-all and --version end the parse with CLI::Success, and app.exit prints the
    // matching text.
    return app.exit(success);
  } catch (const CLI::ParseError& error) {
    const auto parsed = app.get_subcommands();
    // The usage shown is that of the command parsed so far, or the program's when there is none.
    PrintUsageError(error.what(), parsed.empty() ? app : *parsed.front());
    return kExitUsage;
  }

  // require_subcommand(1, 1) guarantees exactly one command after a successful parse, so front()
  // is valid.
  const CLI::App* chosen = app.get_subcommands().front();
  if (chosen == help) {
    if (topic.empty()) {
      // app.help() would explain the help command itself, now chosen.
      std::fputs(app.get_formatter()->make_help(&app, "swf2pdf", CLI::AppFormatMode::Normal).c_str(), stdout);
      return kExitSuccess;
    }
    for (const CLI::App* sub : app.get_subcommands({})) {
      // The help command itself is not a topic.
      if (sub->get_name() == topic && sub != help) {
        std::fputs(sub->help().c_str(), stdout);
        return kExitSuccess;
      }
    }
    PrintUsageError("no command named \"" + topic + "\"", app);
    return kExitUsage;
  }
  try {
    // Every command except help is in runners, and help has already returned above, so at() finds
    // the chosen command.
    return runners.at(chosen)();
  } catch (const UsageError& error) {
    PrintUsageError(error.what(), *chosen);
    return kExitUsage;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "swf2pdf: %s\n", error.what());
    return kExitFailure;
  }
}

}  // namespace cli
