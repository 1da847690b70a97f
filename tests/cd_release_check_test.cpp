#include "check/cd_release_check.h"

#include <string>
#include <vector>

#include "check/cd_module_list.h"
#include "check/engine_path.h"
#include "tests/fake_os_test.h"

namespace kestrum::testing::cd_release_check_test {
namespace {

constexpr char kLayout[] = "C:\\Product\\insttype.lyt";
constexpr char kLayoutAsNamed[] = "C:\\Product\\Engine\\..\\insttype.lyt";
using Pauses = std::vector<win::DWORD>;

class RunCdReleaseCheckTest : public FakeOsTest {
 protected:
  void SetUp() override { SetEnginePath("C:\\Product\\Engine\\"); }

  void SetEnginePath(const std::string& path) {
    os.SetRegistryValue(kEngineKeyPath, "Path", win::REG_SZ, path + std::string(1, '\0'));
  }

  // Runs the check and proves what must hold on every way out.
  CdCheckResult Run() {
    const CdCheckResult result = RunCdReleaseCheck();
    EXPECT_EQ(os.OpenHandleCount(), 0) << "the layout file is closed on return";
    EXPECT_EQ(os.OpenKeyCount(), 0);
    EXPECT_EQ(os.CallCount("SetFileAttributesA"), 0) << "the check changes nothing";
    return result;
  }

  CdCheckResult RunWithLayout(const std::string& bytes) {
    os.AddFile(kLayout, bytes);
    const CdCheckResult result = Run();
    EXPECT_EQ(os.Contents(kLayout), bytes);
    return result;
  }
};

TEST_F(RunCdReleaseCheckTest, ContentDecidesBetweenInstalledAndNot) {
  struct Case {
    const char* name;
    std::string layout;
    CdCheckResult expected;
  };
  const std::string entry = "walivnl\tCD";
  const Case cases[] = {
      {"empty file", "", CdReleaseNotInstalled},
      {"only blank lines", "\n\r\n  \t\n\r\r\n \v\f\n", CdReleaseNotInstalled},
      {"entry, CR LF", entry + "\r\n", CdReleaseInstalled},
      {"entry, LF", entry + "\n", CdReleaseInstalled},
      {"entry without line end", entry, CdReleaseInstalled},
      {"last line without line end", "other\n" + entry, CdReleaseInstalled},
      {"white space around", "  " + entry + " \t\r\n", CdReleaseInstalled},
      {"space inside", "walivnl \tCD\n", CdReleaseNotInstalled},
      {"with semicolon", entry + ";\n", CdReleaseInstalled},
      {"module name alone", "walivnl\n", CdReleaseInstalled},
      {"fragment CD", "CD\n", CdReleaseInstalled},
      {"fragment w", "w\n", CdReleaseInstalled},
      {"fragment ;", ";\n", CdReleaseInstalled},
      {"run across two entries", "CD;warivnl\n", CdReleaseInstalled},
      {"last entry", "wwvivnl\tCD;\n", CdReleaseInstalled},
      {"kind o entry", "wmnovnl\tCD\n", CdReleaseInstalled},
      {"upper case", "WALIVNL\tCD\n", CdReleaseNotInstalled},
      {"lower-case cd", "walivnl\tcd\n", CdReleaseNotInstalled},
      {"state not listed", "wtxivnl\tCD\n", CdReleaseNotInstalled},
      {"other release's entry", "walivnl\tWEB\n", CdReleaseNotInstalled},
      {"carriage return inside closes up", "wali\rvnl\tCD\n", CdReleaseInstalled},
      {"lines ended by CR alone run together", entry + "\r" + "warivnl\tCD\r",
       CdReleaseNotInstalled},
      {"listed line after unlisted ones", "a1\nb2\nc3\n" + entry + "\n", CdReleaseInstalled},
      {"byte-order mark on the only listed line", "\xEF\xBB\xBF" + entry + "\n",
       CdReleaseNotInstalled},
      {"byte-order mark, listed second line", "\xEF\xBB\xBFx\n" + entry + "\n",
       CdReleaseInstalled},
      {"no-break space is not trimmed", entry + "\xA0\n", CdReleaseNotInstalled},
      {"whole list matches", std::string(kCdModuleList) + "\n", CdReleaseInstalled},
      {"longer than the list", std::string(kCdModuleList) + "w\n",
       CdReleaseNotInstalled},
  };
  for (const Case& c : cases) {
    FakeOsServices fresh;
    ScopedOsServices installed(fresh);
    fresh.SetRegistryValue(kEngineKeyPath, "Path", win::REG_SZ,
                           std::string("C:\\Product\\Engine\\\0", 19));
    fresh.AddFile(kLayout, c.layout);
    EXPECT_EQ(RunCdReleaseCheck(), c.expected) << c.name;
    EXPECT_EQ(fresh.OpenHandleCount(), 0) << c.name;
    EXPECT_TRUE(fresh.sleeps.empty()) << c.name;
  }
}

TEST_F(RunCdReleaseCheckTest, OnlyTheFirst4096BytesUpToANulAreExamined) {
  const std::string entry = "walivnl\tCD";
  const std::string filler(4095, 'x');  // one line, then its line feed at offset 4095
  struct Case {
    const char* name;
    std::string layout;
    CdCheckResult expected;
  };
  const Case cases[] = {
      {"listed line begins at offset 4096", filler + "\n" + entry + "\n", CdReleaseNotInstalled},
      {"listed line ends at offset 4095", std::string(4096 - 11, 'x') + "\n" + entry,
       CdReleaseInstalled},
      {"cut leaves walivnl<TAB>C", std::string(4096 - 10, 'x') + "\n" + entry + "\n",
       CdReleaseInstalled},
      {"NUL before the listed line", "abc\n" + std::string(1, '\0') + "\n" + entry + "\n",
       CdReleaseNotInstalled},
      {"NUL inside the listed line", "walivnl" + std::string(1, '\0') + "\tCD\n",
       CdReleaseInstalled},
      {"NUL after the listed line", entry + "\n" + std::string(1, '\0'), CdReleaseInstalled},
  };
  for (const Case& c : cases) {
    FakeOsServices fresh;
    ScopedOsServices installed(fresh);
    fresh.SetRegistryValue(kEngineKeyPath, "Path", win::REG_SZ,
                           std::string("C:\\Product\\Engine\\\0", 19));
    fresh.AddFile(kLayout, c.layout);
    EXPECT_EQ(RunCdReleaseCheck(), c.expected) << c.name;
    EXPECT_EQ(fresh.CallCount("ReadFile"), 1) << c.name << ": one read only";
  }
}

TEST_F(RunCdReleaseCheckTest, DoubleByteLeadBeforeLineFeedJoinsTwoLines) {
  os.SetCodePage(932);
  EXPECT_EQ(RunWithLayout("x\x81\nwalivnl\tCD\n"), CdReleaseNotInstalled);
  os.SetCodePage(1252);
  EXPECT_EQ(Run(), CdReleaseInstalled);
}

TEST_F(RunCdReleaseCheckTest, MissingLayoutIsUnavailableAtOnce) {
  EXPECT_EQ(Run(), LayoutUnavailable);
  EXPECT_EQ(os.accessPaths, std::vector<std::string>{kLayoutAsNamed});
  EXPECT_EQ(os.CallCount("CreateFileA"), 0);
  EXPECT_TRUE(os.sleeps.empty());
}

TEST_F(RunCdReleaseCheckTest, LayoutThatCannotBeOpenedOrReadIsUnreadable) {
  os.AddFolder(kLayout);
  EXPECT_EQ(Run(), LayoutUnreadable);
  EXPECT_EQ(os.CallCount("CreateFileA"), 61);
  EXPECT_EQ(os.sleeps, Pauses(60, 1000));

  os.sleeps.clear();
  os.AddFile(kLayout, "walivnl\tCD\n");
  os.HoldOpen(kLayout);
  EXPECT_EQ(Run(), LayoutUnreadable);
  EXPECT_EQ(os.sleeps, Pauses(60, 1000));

  os.sleeps.clear();
  os.Release(kLayout);
  os.FailNextRead(win::ERROR_READ_FAULT);
  EXPECT_EQ(Run(), LayoutUnreadable);
  EXPECT_TRUE(os.sleeps.empty());
}

TEST_F(RunCdReleaseCheckTest, LayoutReleasedDuringTheWaitIsRead) {
  os.AddFile(kLayout, "walivnl\tCD\n");
  os.HoldOpen(kLayout);
  os.afterCall = [this](const std::string& call) {
    if (call == "Sleep" && os.sleeps.size() == 3) os.Release(kLayout);
  };
  EXPECT_EQ(Run(), CdReleaseInstalled);
  EXPECT_EQ(os.sleeps, Pauses(3, 1000));
}

TEST_F(RunCdReleaseCheckTest, OpensForReadingWithoutSharing) {
  EXPECT_EQ(RunWithLayout("x\n"), CdReleaseNotInstalled);
  ASSERT_EQ(os.createFiles.size(), 1u);
  EXPECT_EQ(os.createFiles[0].path, kLayoutAsNamed);
  EXPECT_EQ(os.createFiles[0].access, win::GENERIC_READ);
  EXPECT_EQ(os.createFiles[0].shareMode, 0u);
  EXPECT_EQ(os.createFiles[0].disposition, win::OPEN_EXISTING);
}

TEST_F(RunCdReleaseCheckTest, LayoutPathIsTheEnginePathWithTheNameAppended) {
  struct Case {
    const char* name;
    bool registered;
    std::string enginePath;
    std::string layoutPath;
  };
  const Case cases[] = {
      {"trailing backslash", true, "C:\\Product\\Engine\\", "C:\\Product\\Engine\\..\\insttype.lyt"},
      {"no trailing backslash: dots run on", true, "C:\\Product\\Engine",
       "C:\\Product\\Engine..\\insttype.lyt"},
      {"environment reference used literally", true, "%ProgramFiles%\\Engine\\",
       "%ProgramFiles%\\Engine\\..\\insttype.lyt"},
      {"no registry value: relative path", false, "", "..\\insttype.lyt"},
  };
  for (const Case& c : cases) {
    FakeOsServices fresh;
    ScopedOsServices installed(fresh);
    if (c.registered) {
      fresh.SetRegistryValue(kEngineKeyPath, "Path", win::REG_EXPAND_SZ,
                             c.enginePath + std::string(1, '\0'));
    }
    EXPECT_EQ(RunCdReleaseCheck(), LayoutUnavailable) << c.name;
    EXPECT_EQ(fresh.accessPaths, std::vector<std::string>{c.layoutPath}) << c.name;
  }
}

TEST_F(RunCdReleaseCheckTest, RelativeLayoutIsFoundBesideTheCurrentDirectory) {
  FakeOsServices fresh;
  ScopedOsServices installed(fresh);
  fresh.SetCurrentDirectory("C:\\Elsewhere\\Here");
  fresh.AddFile("C:\\Elsewhere\\insttype.lyt", "wwiivnl\tCD\r\n");
  EXPECT_EQ(RunCdReleaseCheck(), CdReleaseInstalled);
}

TEST_F(RunCdReleaseCheckTest, LayoutPathTooLongIsNeverOpened) {
  const std::string engine = "C:\\" + std::string(245, 'e') + "\\";
  SetEnginePath(engine);
  os.AddFile(engine + "..\\insttype.lyt", "walivnl\tCD\n");
  EXPECT_EQ(Run(), LayoutUnreadable);
  EXPECT_EQ(os.CallCount("CreateFileA"), 0);
  EXPECT_EQ(os.sleeps, Pauses(60, 1000));
}

}  // namespace
}  // namespace kestrum::testing::cd_release_check_test
