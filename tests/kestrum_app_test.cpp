/*
 * Tests the program from the result of its check to what the user sees. The first two tests look
 * at the mapping from result to report and at the texts themselves. The others run the whole
 * program through AfxWinMain on fake services, seeded with an engine path and perhaps a layout
 * file, and then read the recorded calls and message boxes. Some compare the order of those calls,
 * so moving a call in the program can fail a test although the box is the same.
 */
#include "app/kestrum_app.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "app/report.h"
#include "check/cd_release_check.h"
#include "check/engine_path.h"
#include "tests/fake_os_test.h"

namespace kestrum::testing::kestrum_app_test {
namespace {

TEST(ReportTest, EachResultHasItsTextIconAndExitStatus) {
  struct Case {
    int result;
    const char* text;
    win::UINT style;
    int exitCode;
  };
  // For MessageBox, 0x10 is the error icon and 0x30 the warning icon. Unknown codes such as -1 and
  // 4 are reported like LayoutUnavailable. Finding the CD release is a result and ends with 0;
  // only LayoutUnreadable ends with 1.
  const Case cases[] = {
      {CdReleaseInstalled, kInstalledText, 0x10, 0},
      {CdReleaseNotInstalled, kNotInstalledText, 0x30, 0},
      {LayoutUnavailable, kNotInstalledShortText, 0x30, 0},
      {LayoutUnreadable, kUnreadableText, 0x10, 1},
      {-1, kNotInstalledShortText, 0x30, 0},
      {4, kNotInstalledShortText, 0x30, 0},
      {INT_MIN, kNotInstalledShortText, 0x30, 0},
  };
  for (const Case& c : cases) {
    const Report report = ReportFor(c.result);
    EXPECT_STREQ(report.text, c.text) << c.result;
    EXPECT_EQ(report.style, c.style) << c.result;
    EXPECT_EQ(report.exitCode, c.exitCode) << c.result;
  }
}

TEST(ReportTest, TextsAreTheProductsOwnWords) {
  EXPECT_EQ(std::strlen(kInstalledText), 212u);
  EXPECT_EQ(std::strlen(kNotInstalledText), 395u);
  EXPECT_EQ(std::strlen(kNotInstalledShortText), 206u);
  const std::string full = kNotInstalledText;
  // The short text must be exactly the first 206 characters of the full one, so an edit to the
  // shared part has to be made in both.
  EXPECT_EQ(full.substr(0, 206), kNotInstalledShortText);
  EXPECT_EQ(full.substr(206, 46), "\n\nIf you have ever performed a full uninstall ");
  for (const char* text : {kInstalledText, kNotInstalledText, kNotInstalledShortText,
                           kUnreadableText, kReportCaption}) {
    EXPECT_EQ(std::strchr(text, '\r'), nullptr);
    EXPECT_NE(std::string(text).back(), '\n');
  }
  EXPECT_STREQ(kReportCaption, "Varnelle Basic CD version check");
}

class KestrumAppTest : public FakeOsTest {
 protected:
  // One folder above the engine folder that SetUp puts in the registry.
  static constexpr char kLayout[] = "C:\\Product\\insttype.lyt";

  void SetUp() override {
    // The length 19 is 18 characters and the final zero, which a string built without a length
    // would lose.
    os.SetRegistryValue(kEngineKeyPath, "Path", win::REG_SZ,
                        std::string("C:\\Product\\Engine\\\0", 19));
  }

  int RunProgram() {
    // AfxWinMain takes no argument, so the application object must exist before the call.
    CKestrumApp app;
    const int status = AfxWinMain();
    EXPECT_EQ(app.RegistryKey(), kSettingsRegistryKey);
    return status;
  }
};

TEST_F(KestrumAppTest, ShowsOneBoxPerOutcomeAndEndsWithItsStatus) {
  struct Case {
    const char* name;
    void (*seed)(FakeOsServices&);
    const char* text;
    win::UINT style;
    int status;
  };
  const Case cases[] = {
      {"CD release", [](FakeOsServices& os) { os.AddFile(kLayout, "wcaivnl\tCD\r\n"); },
       kInstalledText, 0x10, 0},
      {"other release", [](FakeOsServices& os) { os.AddFile(kLayout, "wcaivnl\tWEB\r\n"); },
       kNotInstalledText, 0x30, 0},
      {"no layout file", [](FakeOsServices&) {}, kNotInstalledShortText, 0x30, 0},
      {"layout is a folder", [](FakeOsServices& os) { os.AddFolder(kLayout); }, kUnreadableText,
       0x10, 1},
  };
  for (const Case& c : cases) {
    // Fresh services keep one case's boxes and calls out of the next. SetUp seeded only the
    // fixture's own, so the engine path is set again.
    FakeOsServices fresh;
    ScopedOsServices installed(fresh);
    fresh.SetRegistryValue(kEngineKeyPath, "Path", win::REG_SZ,
                           std::string("C:\\Product\\Engine\\\0", 19));
    c.seed(fresh);
    CKestrumApp app;
    EXPECT_EQ(AfxWinMain(), c.status) << c.name;
    ASSERT_EQ(fresh.messageBoxes.size(), 1u) << c.name;
    EXPECT_EQ(fresh.messageBoxes[0].owner, nullptr);
    EXPECT_EQ(fresh.messageBoxes[0].text, c.text) << c.name;
    EXPECT_EQ(fresh.messageBoxes[0].caption, kReportCaption);
    EXPECT_EQ(fresh.messageBoxes[0].type, c.style) << c.name;
    EXPECT_EQ(fresh.calls.back(), "MessageBoxA") << c.name << ": the box comes last";
    EXPECT_EQ(fresh.OpenHandleCount(), 0) << c.name;
  }
}

TEST_F(KestrumAppTest, PreparesTheProcessBeforeTheCheck) {
  os.errorMode = 0x0004;  // SEM_NOGPFAULTERRORBOX, already in force
  EXPECT_EQ(RunProgram(), 0);
  // The mode in force is kept and two bits are added: 4, 1 and 0x8000 make 0x8005.
  EXPECT_EQ(os.errorMode, 0x0004u | 0x0001u | 0x8000u);
  ASSERT_EQ(os.commonControls.size(), 1u);
  EXPECT_EQ(os.commonControls[0].dwSize, 8u);
  EXPECT_EQ(os.commonControls[0].dwICC, 0xFFu);
  const auto first = [&](const char* name) {
    return std::find(os.calls.begin(), os.calls.end(), name) - os.calls.begin();
  };
  EXPECT_LT(first("SetErrorMode"), first("InitCommonControlsEx"));
  EXPECT_LT(first("InitCommonControlsEx"), first("RegOpenKeyExA"));
}

// A message box blocks until it is dismissed, so a layout still open would stay held for as long
// as the box is up.
TEST_F(KestrumAppTest, LayoutIsClosedBeforeTheBoxShows) {
  os.AddFile(kLayout, "x\n");
  EXPECT_EQ(RunProgram(), 0);
  const auto close = std::find(os.calls.begin(), os.calls.end(), "CloseHandle");
  const auto box = std::find(os.calls.begin(), os.calls.end(), "MessageBoxA");
  EXPECT_LT(close, box);
}

TEST_F(KestrumAppTest, ExhaustedMemoryIsReportedAsATestNotPerformed) {
  os.AddFile(kLayout, "wcaivnl\tCD\r\n");
  // Throws while the layout is open. The file has the CD line, yet the test counts as not
  // performed, and the handle must be closed on the way out.
  os.afterCall = [](const std::string& call) {
    if (call == "ReadFile") throw std::bad_alloc();
  };
  EXPECT_EQ(RunProgram(), 1);
  ASSERT_EQ(os.messageBoxes.size(), 1u);
  EXPECT_EQ(os.messageBoxes[0].text, kUnreadableText);
  EXPECT_EQ(os.messageBoxes[0].type, 0x10u);
  EXPECT_EQ(os.OpenHandleCount(), 0);
}

}  // namespace
}  // namespace kestrum::testing::kestrum_app_test
