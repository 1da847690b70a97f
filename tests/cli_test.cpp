#include "cli/cli.h"

#include <string>
#include <vector>

#include "check/engine_path.h"
#include "cli/options.h"
#include "finding/csv_output.h"
#include "report/report_format.h"
#include "tests/fake_console_services.h"
#include "tests/fake_os_test.h"
#include "version.h"

namespace kestrum::testing::cli_test {
namespace {

using Args = std::vector<std::string>;

TEST(ParseOptionsTest, BothSpellingsValuesAndErrors) {
  using Action = CliOptions::Action;
  struct Case {
    Args args;
    Action action;
    bool json;
    std::optional<std::string> report;
    std::string error;
    bool agentLine = false;
  };
  const Case cases[] = {
      {{}, Action::Check, false, std::nullopt, ""},
      {{"--json"}, Action::Check, true, std::nullopt, ""},
      {{"/JSON"}, Action::Check, true, std::nullopt, ""},
      {{"--report", "\\\\srv\\share\\r.csv", "--json"},
       Action::Check,
       true,
       "\\\\srv\\share\\r.csv",
       ""},
      {{"/report", "C:\\r.csv"}, Action::Check, false, "C:\\r.csv", ""},
      {{"--report=C:\\a=b.csv"}, Action::Check, false, "C:\\a=b.csv", ""},
      {{"/report:C:\\r.csv"}, Action::Check, false, "C:\\r.csv", ""},
      {{"--report", "--json"}, Action::Check, false, "--json", ""},
      {{"--help"}, Action::Help, false, std::nullopt, ""},
      {{"/?"}, Action::Help, false, std::nullopt, ""},
      {{"--json", "-h"}, Action::Help, true, std::nullopt, ""},
      {{"--version"}, Action::Version, false, std::nullopt, ""},
      {{"/Version", "/help"}, Action::Help, false, std::nullopt, ""},
      {{"--jsn"}, Action::UsageError, false, std::nullopt, "unknown option '--jsn'"},
      {{"--report"},
       Action::UsageError,
       false,
       std::nullopt,
       "option '--report' needs a file name"},
      {{"--report="},
       Action::UsageError,
       false,
       std::nullopt,
       "option '--report=' needs a file name"},
      {{"--json=1"}, Action::UsageError, false, std::nullopt, "option '--json=1' takes no value"},
      {{"--report", "a", "/report", "b"},
       Action::UsageError,
       false,
       std::nullopt,
       "option '/report' given twice"},
      {{"report.csv"}, Action::UsageError, false, std::nullopt, "unexpected argument 'report.csv'"},
      {{"-"}, Action::UsageError, false, std::nullopt, "unexpected argument '-'"},
      {{"/"}, Action::UsageError, false, std::nullopt, "unexpected argument '/'"},
      {{"--agent-line"}, Action::Check, false, std::nullopt, "", true},
      {{"/Agent-Line", "--report", "C:\\h\\", "/json"}, Action::Check, true, "C:\\h\\", "", true},
      {{"--agent-line=yes"},
       Action::UsageError,
       false,
       std::nullopt,
       "option '--agent-line=yes' takes no value"},
      {{"--summary", "r.csv", "--agent-line"},
       Action::UsageError,
       false,
       std::nullopt,
       "options '--summary' and '--agent-line' cannot be used together"},
  };
  for (const Case& c : cases) {
    const CliOptions options = ParseOptions(c.args);
    const std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(options.action, c.action) << name;
    if (c.action == Action::UsageError) {
      EXPECT_EQ(options.error, c.error) << name;
    } else {
      EXPECT_EQ(options.json, c.json) << name;
      EXPECT_EQ(options.reportPath, c.report) << name;
      EXPECT_EQ(options.agentLine, c.agentLine) << name;
    }
  }
}

class CliTest : public FakeOsTest {
 protected:
  static constexpr char kLayout[] = "C:\\Product\\insttype.lyt";
  static constexpr char kReport[] = "C:\\Reports\\cd.csv";
  FakeConsoleServices console;

  void SetUp() override {
    os.SetRegistryValue(kEngineKeyPath, "Path", win::REG_SZ,
                        std::string("C:\\Product\\Engine\\\0", 19));
  }

  int Run(const Args& args) { return RunCli(console, args); }
  std::string Out() const { return console.PipeBytes(win::STD_OUTPUT_HANDLE); }
  std::string Err() const { return console.PipeBytes(win::STD_ERROR_HANDLE); }
};

TEST_F(CliTest, EachAnswerHasItsExitStatusAndNothingOnStandardError) {
  struct Case {
    const char* name;
    void (*seed)(FakeOsServices&);
    int status;
    const char* json;
  };
  const Case cases[] = {
      {"CD release", [](FakeOsServices& os) { os.AddFile(kLayout, "walivnl\tCD\r\n"); }, 1,
       "\"answer\":\"cd-release\",\"impacted\":true,\"exitCode\":1,"},
      {"other release", [](FakeOsServices& os) { os.AddFile(kLayout, "walivnl\tWEB\r\n"); }, 0,
       "\"answer\":\"other-release\",\"impacted\":false,\"exitCode\":0,"},
      {"no layout file", [](FakeOsServices&) {}, 0,
       "\"answer\":\"no-installation-record\",\"impacted\":false,\"exitCode\":0,"},
      {"layout held open",
       [](FakeOsServices& os) { os.AddFile(kLayout, "x"), os.HoldOpen(kLayout); }, 2,
       "\"answer\":\"not-performed\",\"impacted\":null,\"exitCode\":2,"},
  };
  for (const Case& c : cases) {
    os.Remove(kLayout);
    c.seed(os);
    console = FakeConsoleServices();
    EXPECT_EQ(Run({"--json"}), c.status) << c.name;
    EXPECT_NE(Out().find(c.json), std::string::npos) << c.name << ": " << Out();
    EXPECT_EQ(Out().substr(Out().size() - 3), "}\r\n") << c.name;
    EXPECT_EQ(Err(), "") << c.name;
    EXPECT_EQ(os.errorMode & 0x8001u, 0x8001u) << "no system box for a drive without a medium";
    EXPECT_TRUE(os.messageBoxes.empty()) << c.name;
  }
  EXPECT_NE(Out().find("\"error\":{\"code\":32,\"message\":\"Sharing violation.\"}"),
            std::string::npos);
}

TEST_F(CliTest, ConsoleGetsUnicodeAndPipesGetUtf8) {
  os.SetCodePage(932);
  console.codePage = 932;
  os.SetRegistryValue(kEngineKeyPath, "Path", win::REG_SZ,
                      std::string("C:\\\x93\xFA\x96\x7B\\Engine\\") + '\0');
  os.AddFile("C:\\\x93\xFA\x96\x7B\\insttype.lyt", "walivnl\tCD\n");
  const std::string folder = "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\";  // as UTF-8

  EXPECT_EQ(Run({}), 1);
  EXPECT_NE(Out().find("Engine path:  " + folder + "Engine\\\r\n"), std::string::npos) << Out();

  console = FakeConsoleServices();
  console.codePage = 932;
  console.stdIsConsole = true;
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(Out(), "");
  EXPECT_NE(
      console.ConsoleText(win::STD_OUTPUT_HANDLE).find("Layout file:  " + folder + "insttype.lyt"),
      std::string::npos);
}

TEST_F(CliTest, ReportRowIsWrittenAndAFailedReportGivesStatusThree) {
  os.AddFile(kLayout, "walivnl\tCD\n");
  EXPECT_EQ(Run({"--report", kReport}), 1);
  EXPECT_EQ(
      console.Contents(kReport),
      std::string(kUtf8ByteOrderMark) + kCsvHeader +
          "\r\nPC-07,2026-12-16T09:30:05Z," KESTRUM_VERSION_STRING
          ",cd-release,true,C:\\Product\\Engine\\,C:\\Product\\insttype.lyt,walivnl\tCD,\r\n");
  EXPECT_EQ(Err(), "");

  console.AddFile(kReport, "not a report\r\n");
  EXPECT_EQ(Run({"--report", kReport, "--json"}), 3);
  EXPECT_EQ(console.Contents(kReport), "not a report\r\n");
  EXPECT_NE(Err().find("is not a report of this program"), std::string::npos) << Err();
  EXPECT_NE(Out().find("\"answer\":\"cd-release\",\"impacted\":true,\"exitCode\":3,"),
            std::string::npos)
      << "the answer is still printed";

  // A test not performed stays status 2 even when its row cannot be written.
  os.HoldOpen(kLayout);
  EXPECT_EQ(Run({"--report", "C:\\Missing\\cd.csv"}), 2);
  EXPECT_FALSE(console.Exists("C:\\Missing\\cd.csv"));
}

TEST_F(CliTest, AReportFolderGetsTheComputersOwnFileAndIsNeverCreated) {
  os.AddFile(kLayout, "walivnl\tWEB\n");
  struct Case {
    const char* name;
    const char* path;
    std::u16string computer;
    int status;
    const char* file;     // written, or nullptr
    const char* message;  // on standard error
  };
  const Case cases[] = {
      {"existing folder", "C:\\Reports", u"PC-07", 0, "C:\\Reports\\PC-07.csv", ""},
      {"ending in a separator", "C:\\Reports\\", u"PC-07", 0, "C:\\Reports\\PC-07.csv", ""},
      {"with a slash", "\\\\fileserver\\reports/", u"PC-07", 0,
       "\\\\fileserver\\reports\\PC-07.csv", ""},
      {"a file, as ever", "C:\\Reports\\fleet", u"PC-07", 0, "C:\\Reports\\fleet", ""},
      {"missing folder", "C:\\Missing\\", u"PC-07", 3, nullptr,
       "the report folder 'C:\\Missing\\' could not be found (2). It is never "
       "created; nothing was written."},
      {"a name that leads elsewhere", "C:\\Reports", u"..\\PC-07", 3, nullptr,
       "this computer's name '..\\PC-07' cannot name a file"},
      {"no name", "C:\\Reports", u"", 3, nullptr, "cannot name a file"},
      // Names Windows keeps for devices: C:\Reports\COM1.csv is the serial port.
      {"a serial port", "C:\\Reports", u"COM1", 3, nullptr,
       "this computer's name 'COM1' cannot name a file"},
      {"the null device", "C:\\Reports\\", u"nul", 3, nullptr,
       "this computer's name 'nul' cannot name a file"},
      {"a printer port", "C:\\Reports", u"Lpt9", 3, nullptr,
       "this computer's name 'Lpt9' cannot name a file"},
  };
  for (const Case& c : cases) {
    console = FakeConsoleServices();
    console.computerName = c.computer;
    EXPECT_EQ(Run({"--report", c.path}), c.status) << c.name;
    EXPECT_NE(Err().find(c.message), std::string::npos) << c.name << ": " << Err();
    const std::vector<std::string> files = console.Files();
    EXPECT_EQ(files.size(), c.file ? 1u : 0u) << c.name;
    if (c.file) {
      EXPECT_EQ(console.Contents(c.file).substr(0, 3 + sizeof kCsvHeader + 7),
                std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\nPC-07,")
          << c.name;
    }
  }

  // A second run appends to the same file: each computer waits only for itself.
  console = FakeConsoleServices();
  EXPECT_EQ(Run({"--report", "C:\\Reports"}), 0);
  EXPECT_EQ(Run({"--report", "C:\\Reports\\"}), 0);
  const std::string rows = console.Contents("C:\\Reports\\PC-07.csv");
  EXPECT_EQ(rows.find("PC-07,", rows.find("PC-07,") + 1) != std::string::npos, true) << rows;
  EXPECT_TRUE(console.sleeps.empty());
}

TEST_F(CliTest, HelpVersionAndUsageErrorsRunNoCheck) {
  EXPECT_EQ(Run({"/?"}), 0);
  EXPECT_EQ(Out(), kUsage);
  console = FakeConsoleServices();
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(Out(), "kestrum-cli " KESTRUM_VERSION_STRING "\r\n");
  console = FakeConsoleServices();
  EXPECT_EQ(Run({"--json", "--frobnicate"}), 4);
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(Err(), std::string("kestrum-cli: unknown option '--frobnicate'\r\n") + kUsage);
  EXPECT_EQ(os.CallCount("RegOpenKeyExA"), 0);
}

}  // namespace
}  // namespace kestrum::testing::cli_test
