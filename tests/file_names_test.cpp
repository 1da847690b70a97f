/*
 * Tables of names and expected outcomes pin down four string functions: wildcard matching, name
 * order, joining a folder to a name, and telling whether a text can serve as a file name.
 */
#include "console/file_names.h"

#include <gtest/gtest.h>

#include "report/report_folder.h"

namespace kestrum {
namespace {

TEST(FileNamesTest, PatternsMatchAsWindowsProgramsDo) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  // A pattern must cover the whole name, so .csv.bak fails *.csv. The long run of a's is a
  // mismatch that plain backtracking over the stars would need a huge number of steps to find.
  const Case cases[] = {
      {"PC-01.csv", "*.csv", true},
      {"PC-01.CSV", "*.csv", true},
      {"PC-01.csv.bak", "*.csv", false},
      {".csv", "*.csv", true},
      {"PC-01.csv", "PC-0?.csv", true},
      {"PC-1.csv", "PC-0?.csv", false},
      {"north-2026-11.csv", "*-2026-1?.csv", true},
      {"\xE6\x97\xA5.csv", "?.csv", true},  // one character, three bytes
      {"aaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
      {"x", "", false},
      {"", "*", true},
      {"report.csv", "REPORT.csv", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

TEST(FileNamesTest, OrderJoinAndNamesThatCanStandAlone) {
  EXPECT_TRUE(NameBefore("pc-01.csv", "PC-02.csv"));
  EXPECT_TRUE(NameBefore("PC-02.csv", "pc-10.csv"));
  EXPECT_TRUE(NameBefore("computers.csv", "PC-01.csv")) << "ASCII letters folded, not by locale";
  // A sort needs a strict order, so names that are equal but for case must give false.
  EXPECT_FALSE(NameBefore("PC-01.csv", "pc-01.csv"));
  EXPECT_EQ(JoinPath("C:\\Reports", "a.csv"), "C:\\Reports\\a.csv");
  EXPECT_EQ(JoinPath("\\\\server\\reports/", "a.csv"), "\\\\server\\reports/a.csv");
  // No backslash is added after a slash or a colon: C:a.csv lies in the current folder of drive C,
  // whereas C:\a.csv would lie in its root.
  EXPECT_EQ(JoinPath("C:", "a.csv"), "C:a.csv");
  // COM0, COM10 and LPT are near misses of the device names refused below.
  for (const char* name : {"PC-07", "pc-07.corp.example", "WORKSTATION-\xC3\x9C", "CONSOLE", "COM0",
                           "COM10", "LPT", "NULL", "AUX-1", "xCON"}) {
    EXPECT_TRUE(UsableFileName(name)) << name;
  }
  for (const char* name :
       {"", "..", "a\\b", "a/b", "C:x", "a*", "a?", "a\"b", "a<b", "a|b", "a.", "a ", "a\tb",
        // Devices, in any case and with any extension.
        "COM1", "nul", "Lpt9", "con.csv", "Aux.old.csv", "PRN .csv", "com9"}) {
    EXPECT_FALSE(UsableFileName(name)) << name;
  }
}

}  // namespace
}  // namespace kestrum
