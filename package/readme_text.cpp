#include "package/readme_text.h"

#include "app/report.h"
#include "check/cd_release_check.h"

namespace kestrum {

namespace {

struct Answer {
  int result;
  const char* meaning;
};

// In the order a user is most likely to need them. Each box text comes from
// the program's own outcome table, so the two cannot drift apart.
constexpr Answer kAnswers[] = {
    {CdReleaseInstalled,
     "Your state modules were installed from the CD release whose calculations\n"
     "were not up to date. Follow the steps in the Alert to find out which of\n"
     "the State returns that you have already filed need to be reviewed."},
    {CdReleaseNotInstalled,
     "The installation record was read, and none of your state modules came\n"
     "from that CD release: nothing needs to be done. But if this year's program\n"
     "was ever fully uninstalled from the Start menu, the record may not show how\n"
     "the modules were first installed: then follow the steps in the Alert to\n"
     "review your filed returns."},
    {LayoutUnavailable,
     "No installation record of Varnelle Basic Edition 2008 was found on this\n"
     "computer, for example because the product is not installed here. If you\n"
     "prepared your returns on another computer, run this test on that one."},
    {LayoutUnreadable,
     "The installation record exists, but it stayed in use or could not be\n"
     "read, so nothing was decided. Close Varnelle Basic Edition 2008 and any\n"
     "program that may be using its files (a backup or a virus scan, say), then\n"
     "run the test again."},
};

std::string Indented(const char* text) {
  std::string out = "    ";
  for (const char* p = text; *p; ++p) {
    out += *p;
    if (*p == '\n' && p[1] != '\n' && p[1] != '\0') out += "    ";
  }
  return out;
}

std::string WithWindowsLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

}  // namespace

std::string ReadmeText(const std::string& version) {
  std::string text;
  text += std::string(kReportCaption) + ", version " + version + "\n\n";
  text +=
      "This program tells whether the state modules of Varnelle Basic Edition 2008\n"
      "on this computer were installed from the CD release \"Basic Edition CD1\n"
      "2008 Release 1\", whose calculations were not up to date. Its answer tells\n"
      "you whether tax returns that you have already filed need to be reviewed.\n\n"
      "Run kestrum.exe on the computer where Varnelle Basic Edition 2008 is\n"
      "installed. It needs no installation and no administrator rights. It only\n"
      "reads the product's installation record and changes nothing on the\n"
      "computer: it writes no file and no registry setting.\n\n"
      "The answer usually comes at once. While the product's files are in use it\n"
      "waits for them, for up to about a minute, before it answers.\n\n";
  text += "The four answers\n----------------\n\n";
  int number = 1;
  for (const Answer& answer : kAnswers) {
    const Report report = ReportFor(answer.result);
    text += std::to_string(number++) + ". The box says:\n\n";
    text += Indented(report.text) + "\n\n";
    text += std::string(answer.meaning) + "\n\n";
  }
  text +=
      "For administrators\n------------------\n\n"
      "The program takes no arguments and shows its answer in a message box; it\n"
      "ends when the box is closed. Its exit status is 0 when the test was\n"
      "performed, and 1 when it could not be performed (answer 4).\n";
  return WithWindowsLineEnds(text);
}

}  // namespace kestrum
