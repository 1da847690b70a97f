// The real services and our class library against a real Windows API.
#include "check/engine_path.h"
#include "check/open_file_with_retry.h"
#include "platform/cfile.h"
#include "platform/win_app.h"
#include "platform/win32/win32_services.h"
#include "tests/win32/scratch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace kestrum::testing::win32_services_test {
namespace {

class Win32ServicesTest : public ::testing::Test {
 protected:
  Win32Services services;
  ScopedOsServices installed{services};
  ScratchFolder folder;
};

TEST_F(Win32ServicesTest, OpenWithoutSharingFailsWhileAnotherHandleIsOpen) {
  const std::string path = folder.Write("layout.lyt", "walivnl\tCD\n");
  HANDLE other = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  CFile refused;
  CFileException error;
  EXPECT_FALSE(refused.Open(path.c_str(), 0, &error));
  EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
  ::CloseHandle(other);

  CFile file;
  ASSERT_TRUE(file.Open(path.c_str(), 0));
  // Our own handle shares nothing either: even a reader that shares all is refused.
  EXPECT_EQ(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  char buffer[64];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 11u);
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

TEST_F(Win32ServicesTest, WritingOpenClearsReadOnlyAndReadingLeavesIt) {
  const std::string path = folder.Write("readonly.txt", "x");
  ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  {
    CFile reader;
    EXPECT_TRUE(OpenFileWithRetry(path.c_str(), reader, CFile::modeRead, 0, 0));
  }
  // Wine reports every file as archived, so look at the read-only mark alone.
  EXPECT_TRUE(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
  CFile writer;
  EXPECT_TRUE(OpenFileWithRetry(path.c_str(), writer, CFile::modeWrite, 0, 0));
  EXPECT_FALSE(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(Win32ServicesTest, FolderExistsButNeverOpens) {
  const std::string path = folder.Path() + "\\insttype.lyt";
  ASSERT_TRUE(::CreateDirectoryA(path.c_str(), nullptr));
  EXPECT_EQ(services.Access(path.c_str(), 0), 0);
  CFile file;
  EXPECT_FALSE(OpenFileWithRetry(path.c_str(), file, 0, 2, 0));
  EXPECT_NE(services.Access((path + "x").c_str(), 0), 0);
}

TEST_F(Win32ServicesTest, PathsOfMaxPathBytesAreRefused) {
  // A folder deep enough that a file name brings the path to 259 bytes.
  const std::string deep = folder.Path() + "\\" + std::string(200 - folder.Path().size(), 'd');
  ASSERT_TRUE(::CreateDirectoryA(deep.c_str(), nullptr));
  const std::string longest = deep + "\\" + std::string(258 - deep.size(), 'f');
  ASSERT_EQ(longest.size(), 259u);
  HANDLE made = ::CreateFileA(longest.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  ::CloseHandle(made);
  CFile file;
  EXPECT_TRUE(file.Open(longest.c_str(), 0));

  CFileException error;
  CFile tooLong;
  EXPECT_FALSE(tooLong.Open((longest + "g").c_str(), CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::badPath);

  // A short relative name whose absolute form reaches MAX_PATH.
  char previous[MAX_PATH];
  ::GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(::SetCurrentDirectoryA(deep.c_str()));
  CFile relative;
  EXPECT_FALSE(relative.Open(std::string(60, 'r').c_str(), CFile::modeCreate | CFile::modeWrite));
  ::SetCurrentDirectoryA(previous);
}

TEST_F(Win32ServicesTest, EnginePathComesFromTheThirtyTwoBitViewAsStored) {
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
    std::string expected;
  };
  const Case cases[] = {
      {"string", REG_SZ, std::string("C:\\Engine\\\0", 11), "C:\\Engine\\"},
      {"expandable string used literally", REG_EXPAND_SZ,
       std::string("%SystemRoot%\\Engine\\\0", 21), "%SystemRoot%\\Engine\\"},
      {"binary without NUL", REG_BINARY, "C:\\NoNul", "C:\\NoNul"},
      {"binary of 520 bytes without NUL", REG_BINARY, std::string(520, 'p'),
       std::string(520, 'p')},
      {"binary of 521 bytes", REG_BINARY, std::string(521, 'p'), ""},
      {"binary, bytes up to the first NUL", REG_BINARY, std::string("C:\\A\0C:\\B", 9), "C:\\A"},
  };
  const ScratchEngineKey key;
  for (const Case& c : cases) {
    key.SetValue("Path", c.type, c.data);
    const CString path = GetEnginePath();
    EXPECT_EQ(std::string(path.GetString(), static_cast<std::size_t>(path.GetLength())),
              c.expected)
        << c.name;
  }
}

TEST_F(Win32ServicesTest, EnginePathInTheSixtyFourBitViewOnlyIsNotSeen) {
  const ScratchEngineKey key(/*thirtyTwoBitView=*/false);
  key.SetValue("Path", REG_SZ, std::string("C:\\Engine\\\0", 11));
  EXPECT_TRUE(GetEnginePath().IsEmpty());
}

// The framework's entry adds its two flags to the error mode that the process
// was given, and keeps the rest: the start-up hook already runs under it.
TEST_F(Win32ServicesTest, EntryAddsQuietFileErrorsToTheModeInForce) {
  struct ModeProbe : CWinApp {
    UINT seen = 0;
    bool InitInstance() override {
      seen = ::GetErrorMode();
      return false;
    }
  };
  const UINT before = ::SetErrorMode(SEM_NOGPFAULTERRORBOX);
  {
    ModeProbe app;
    EXPECT_EQ(AfxWinMain(), 0);
    EXPECT_EQ(app.seen, UINT{SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX});
  }
  ::SetErrorMode(before);
}

TEST_F(Win32ServicesTest, NoEngineKeyGivesAnEmptyPath) { EXPECT_TRUE(GetEnginePath().IsEmpty()); }

}  // namespace
}  // namespace kestrum::testing::win32_services_test
