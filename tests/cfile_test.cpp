#include "platform/cfile.h"

#include <string>

#include "tests/fake_os_test.h"

namespace kestrum::testing::cfile_test {
namespace {

constexpr char kPath[] = "C:\\Data\\file.txt";

class CFileTest : public FakeOsTest {};

TEST_F(CFileTest, OpenModeWordMapsToCreateFileArguments) {
  constexpr win::DWORD kRead = win::GENERIC_READ, kWrite = win::GENERIC_WRITE;
  constexpr win::DWORD kShareRead = win::FILE_SHARE_READ, kShareWrite = win::FILE_SHARE_WRITE;
  struct Case {
    win::UINT flags;
    win::DWORD access;
    win::DWORD share;
    win::DWORD disposition;
    bool inherit;
  };
  const Case cases[] = {
      {0x0000, kRead, 0, win::OPEN_EXISTING, true},
      {0x0001, kWrite, 0, win::OPEN_EXISTING, true},
      {0x0002, kRead | kWrite, 0, win::OPEN_EXISTING, true},
      {0x0003, 0, 0, win::OPEN_EXISTING, true},
      {0x0010, kRead, 0, win::OPEN_EXISTING, true},
      {0x0020, kRead, kShareRead, win::OPEN_EXISTING, true},
      {0x0030, kRead, kShareWrite, win::OPEN_EXISTING, true},
      {0x0040, kRead, kShareRead | kShareWrite, win::OPEN_EXISTING, true},
      {0x0050, kRead, 0, win::OPEN_EXISTING, true},
      {0x0070, kRead, 0, win::OPEN_EXISTING, true},
      {0x0080, kRead, 0, win::OPEN_EXISTING, false},
      {0x1000, kRead, 0, win::CREATE_ALWAYS, true},
      {0x3000, kRead, 0, win::OPEN_ALWAYS, true},
      {0x2000, kRead, 0, win::OPEN_EXISTING, true},
  };
  os.AddFile(kPath, "x");
  for (const Case& c : cases) {
    os.createFiles.clear();
    CFile file;
    file.Open(kPath, c.flags);
    ASSERT_EQ(os.createFiles.size(), 1u);
    const auto& call = os.createFiles[0];
    EXPECT_EQ(call.path, kPath);
    EXPECT_EQ(call.access, c.access) << "flags " << c.flags;
    EXPECT_EQ(call.shareMode, c.share) << "flags " << c.flags;
    EXPECT_EQ(call.disposition, c.disposition) << "flags " << c.flags;
    EXPECT_TRUE(call.securityGiven);
    EXPECT_EQ(call.inheritHandle, c.inherit) << "flags " << c.flags;
    EXPECT_EQ(call.flagsAndAttributes, win::FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(CFileTest, CreateFileGetsTheCallersPathNotItsAbsoluteForm) {
  os.SetCurrentDirectory("C:\\Product\\Engine");
  os.AddFile("C:\\Product\\insttype.lyt", "x");
  CFile file;
  EXPECT_TRUE(file.Open("..\\insttype.lyt", 0));
  EXPECT_EQ(os.createFiles.at(0).path, "..\\insttype.lyt");
}

TEST_F(CFileTest, PathsAreRefusedBeforeAnyOpen) {
  const std::string prefix = "C:\\";
  const std::string longest = prefix + std::string(259 - prefix.size(), 'a');
  const std::string tooLong = longest + "a";
  os.AddFile(longest, "x");
  os.AddFile(tooLong, "x");
  os.SetCurrentDirectory("C:\\" + std::string(250, 'd'));
  os.AddFile("C:\\" + std::string(250, 'd') + "\\relative.txt", "x");

  struct Case {
    const char* name;
    std::string path;
    bool opens;
    int cause;
  };
  const Case cases[] = {
      {"259 bytes", longest, true, CFileException::none},
      {"260 bytes", tooLong, false, CFileException::badPath},
      {"short path, absolute form of 265 bytes", "relative.txt", false, CFileException::badPath},
      {"empty path", "", false, CFileException::badPath},
  };
  for (const Case& c : cases) {
    os.createFiles.clear();
    CFileException error;
    CFile file;
    EXPECT_EQ(file.Open(c.path.c_str(), 0, &error), c.opens) << c.name;
    EXPECT_EQ(os.createFiles.size(), c.opens ? 1u : 0u) << c.name;
    EXPECT_EQ(error.m_cause, c.cause) << c.name;
  }

  os.SetVolumeAvailable(false);
  os.createFiles.clear();
  CFile file;
  CFileException error;
  EXPECT_FALSE(file.Open(longest.c_str(), 0, &error));
  EXPECT_TRUE(os.createFiles.empty());
  EXPECT_EQ(error.m_lOsError, static_cast<long>(win::ERROR_NOT_READY));
}

TEST_F(CFileTest, FailedOpenRecordsItsCause) {
  os.AddFile(kPath, "x");
  os.HoldOpen(kPath);
  CFileException error;
  CFile file;
  EXPECT_FALSE(file.Open(kPath, 0, &error));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
  EXPECT_EQ(error.m_lOsError, static_cast<long>(win::ERROR_SHARING_VIOLATION));
  EXPECT_STREQ(error.m_strFileName, kPath);
}

TEST_F(CFileTest, ReadDeliversOneReadAndThrowsOnFailure) {
  os.AddFile(kPath, "abcdef");
  {
    CFile file;
    ASSERT_TRUE(file.Open(kPath, 0));
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(file.Read(buffer, 4), 2u);
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    os.FailNextRead(win::ERROR_READ_FAULT);
    try {
      file.Read(buffer, 4);
      ADD_FAILURE() << "a failed read must throw";
    } catch (const CFileException& e) {
      EXPECT_EQ(e.m_cause, CFileException::hardIO);
      EXPECT_EQ(e.m_lOsError, static_cast<long>(win::ERROR_READ_FAULT));
    }
    EXPECT_EQ(os.OpenHandleCount(), 1);
  }
  EXPECT_EQ(os.OpenHandleCount(), 0) << "the handle closes with the object";
}

TEST_F(CFileTest, NoSharingFailsWhileAnotherHandleIsOpen) {
  os.AddFile(kPath, "x");
  CFile first;
  ASSERT_TRUE(first.Open(kPath, CFile::modeRead | CFile::shareDenyNone));
  CFile second;
  EXPECT_FALSE(second.Open(kPath, CFile::modeRead));
}

}  // namespace
}  // namespace kestrum::testing::cfile_test
