#include "finding/text_output.h"

#include "finding/csv_output.h"

namespace kestrum {

namespace {

const char* Verdict(Answer answer) {
  switch (answer) {
    case Answer::CdRelease:
      return "IMPACTED: Basic Edition CD1 2008 Release 1 was installed.\r\n"
             "Please follow the steps in the Alert in order to determine which of your\r\n"
             "State returns, that have already been filed, are problematic.\r\n";
    case Answer::OtherRelease:
      return "Not impacted: Basic Edition CD1 2008 Release 1 was not installed.\r\n"
             "If you have ever performed a full uninstall of this year's program from the\r\n"
             "Start Programs menu, follow the steps in the \"Alert\" to review your filed\r\n"
             "returns.\r\n";
    case Answer::NoInstallationRecord:
      return "Not impacted: no installation record of Varnelle Basic Edition 2008 was\r\n"
             "found, so Basic Edition CD1 2008 Release 1 was not installed.\r\n";
    case Answer::NotPerformed:
      break;
  }
  return "The test could not be performed: the installation record of Varnelle Basic\r\n"
         "Edition 2008 exists but could not be read. Close Varnelle Basic Edition 2008\r\n"
         "and any program that may be using its files, then run the test again.\r\n";
}

std::string Line(const char* label, const std::optional<std::string>& value) {
  return std::string(label) + (value ? *value : "(none)") + "\r\n";
}

}  // namespace

std::string FormatText(const Finding& finding) {
  std::string text = Verdict(finding.answer);
  text += "\r\n";
  text += Line("Computer:     ", finding.computer);
  text += Line("Engine path:  ", finding.enginePath);
  text += Line("Layout file:  ", finding.layoutFile);
  if (finding.matchedLine) text += Line("Matched line: ", finding.matchedLine);
  if (finding.error) text += Line("Error:        ", ErrorText(*finding.error));
  return text;
}

}  // namespace kestrum
