#include "cli/options.h"

namespace kestrum {

const char kUsage[] =
    "Usage: kestrum-cli [--json] [--report PATH] [--agent-line]\r\n"
    "       kestrum-cli --summary PATH [PATH...] [--expect LIST] [--json]\r\n"
    "                   [--html FILE] [--csv FILE]\r\n"
    "Tells whether Varnelle Basic Edition 2008 was installed from the CD release\r\n"
    "\"Basic Edition CD1 2008 Release 1\".\r\n"
    "\r\n"
    "  --json            print the answer as one JSON object\r\n"
    "  --report PATH     also append the answer as one row to the CSV report\r\n"
    "                    PATH; to PATH\\<computer name>.csv when PATH is a\r\n"
    "                    folder or ends in \\ or / (a folder is never created)\r\n"
    "  --agent-line      also print, last, one line for a management agent: this\r\n"
    "                    run and, with --report, the computer's history from\r\n"
    "                    that report, in at most 2,048 bytes\r\n"
    "  --summary PATH... check nothing here: summarise reports made with\r\n"
    "                    --report, each computer by its last row; a PATH is a\r\n"
    "                    report, a folder of computers' own reports (every\r\n"
    "                    *.csv in it), or a pattern with * or ?\r\n"
    "  --expect LIST     with --summary: the computers that should have reported,\r\n"
    "                    one name a line\r\n"
    "  --html FILE       with --summary: also write the summary as a web page\r\n"
    "  --csv FILE        with --summary: also write one line per computer, for a\r\n"
    "                    spreadsheet\r\n"
    "  --help, /?        print this text\r\n"
    "  --version         print the version\r\n"
    "Options may also be spelled /json, /report PATH, /summary PATH, /help, ...\r\n"
    "\r\n"
    "Exit status: 0 not impacted, 1 impacted (the CD release was installed),\r\n"
    "2 the test could not be performed, 3 the answer was found but the report\r\n"
    "could not be written, 4 usage error.\r\n"
    "With --summary: 0 none impacted and each computer that reported (each\r\n"
    "listed one, with --expect) was tested, 1 a computer impacted now or\r\n"
    "earlier, 2 none impacted, but a computer not tested or missing or a row\r\n"
    "unreadable, 3 the summary or its page could not be made, 4 usage error.\r\n";

namespace {

std::string Lower(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

CliOptions UsageError(std::string error) {
  CliOptions options;
  options.action = CliOptions::Action::UsageError;
  options.error = std::move(error);
  return options;
}

}  // namespace

CliOptions ParseOptions(const std::vector<std::string>& args) {
  CliOptions options;
  bool help = false, version = false, summary = false;
  std::optional<std::string> summaryPath;  // where --summary's value lands
  std::optional<std::string> bare;         // the first path not after --summary
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name;
    std::optional<std::string> attached;
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      name = arg.substr(2);
      if (const auto eq = name.find('='); eq != std::string::npos) {
        attached = name.substr(eq + 1);
        name.resize(eq);
      }
    } else if (arg.size() > 1 && arg[0] == '/') {
      name = arg.substr(1);
      if (const auto colon = name.find(':'); colon != std::string::npos) {
        attached = name.substr(colon + 1);
        name.resize(colon);
      }
    } else if (arg == "-h" || arg == "-?") {
      name = "help";
    } else {
      // A report to summarise, wherever it stands among the options.
      if (!bare) bare = arg;
      options.summaryPaths.push_back(arg);
      continue;
    }
    name = Lower(name);

    std::optional<std::string>* value = name == "report"    ? &options.reportPath
                                        : name == "summary" ? &summaryPath
                                        : name == "expect"  ? &options.expectPath
                                        : name == "html"    ? &options.htmlPath
                                        : name == "csv"     ? &options.csvPath
                                                            : nullptr;
    if (value != nullptr) {
      if (!attached) {
        if (i + 1 >= args.size()) return UsageError("option '" + arg + "' needs a file name");
        attached = args[++i];
      }
      if (attached->empty()) return UsageError("option '" + arg + "' needs a file name");
      if (value == &summaryPath) {
        summary = true;
        options.summaryPaths.push_back(*attached);
        continue;
      }
      if (*value) return UsageError("option '" + arg + "' given twice");
      *value = *attached;
      continue;
    }
    if (attached) return UsageError("option '" + arg + "' takes no value");
    if (name == "json") {
      options.json = true;
    } else if (name == "agent-line") {
      options.agentLine = true;
    } else if (name == "help" || name == "?") {
      help = true;
    } else if (name == "version") {
      version = true;
    } else {
      return UsageError("unknown option '" + arg + "'");
    }
  }
  if (bare && !summary) return UsageError("unexpected argument '" + *bare + "'");
  if (help)
    options.action = CliOptions::Action::Help;
  else if (version)
    options.action = CliOptions::Action::Version;
  else if (summary && (options.reportPath || options.agentLine)) {
    return UsageError(std::string("options '--summary' and '") +
                      (options.reportPath ? "--report" : "--agent-line") +
                      "' cannot be used together");
  } else if (!summary && (options.expectPath || options.htmlPath || options.csvPath)) {
    return UsageError(std::string("option '") +
                      (options.expectPath ? "--expect"
                       : options.htmlPath ? "--html"
                                          : "--csv") +
                      "' needs '--summary'");
  }
  return options;
}

}  // namespace kestrum
