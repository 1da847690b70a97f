/*
 * Tests OpenFileWithRetry by the calls it makes: the existence test, the attribute reset, the
 * opens and the pauses. FailOpens scripts the errors of coming opens, HoldOpen keeps a file busy,
 * and afterCall changes the file system in the middle of a run. The function takes its pause in
 * seconds, while the fake records milliseconds. With n retries there are at most n + 1 attempts
 * and n pauses.
 */
#include "check/open_file_with_retry.h"

#include <vector>

#include "tests/fake_os_test.h"

namespace kestrum::testing::open_file_with_retry_test {
namespace {

constexpr char kPath[] = "C:\\Data\\file.txt";
using Pauses = std::vector<win::DWORD>;

class OpenFileWithRetryTest : public FakeOsTest {};

TEST_F(OpenFileWithRetryTest, MissingPathIsRefusedAtOnceUnlessCreating) {
  // The refusal comes before the retry loop, so even 65535 retries cause no pause.
  for (std::uint16_t retries : {0, 1, 60, 65535}) {
    CFile file;
    EXPECT_FALSE(OpenFileWithRetry(kPath, file, CFile::modeWrite, retries, 1));
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(os.CallCount("CreateFileA"), 0);
  EXPECT_EQ(os.CallCount("SetFileAttributesA"), 0);
  EXPECT_TRUE(os.sleeps.empty());

  CFile created;
  // With modeCreate a missing file is no obstacle, as the open is to make it.
  EXPECT_TRUE(OpenFileWithRetry(kPath, created, CFile::modeCreate | CFile::modeWrite, 3, 1));
  EXPECT_TRUE(created.IsOpen());
  EXPECT_TRUE(os.Exists(kPath));
  EXPECT_TRUE(os.sleeps.empty());
}

TEST_F(OpenFileWithRetryTest, AttemptsAndPausesFollowTheRetryCount) {
  struct Case {
    const char* name;
    std::uint16_t retries;
    std::uint16_t waitSeconds;
    int failures;  // scripted failed opens before the file opens
    bool opened;
    int attempts;
    Pauses pauses;
  };
  // 65535 seconds are 65,535,000 milliseconds, too many for 16 bits but not for a DWORD. With 60
  // retries, 60 failures leave the 61st attempt to succeed, while 1000 failures outlast it.
  const Case cases[] = {
      {"opens at once", 60, 1, 0, true, 1, {}},
      {"no retries: one attempt", 0, 1, 5, false, 1, {}},
      {"fails twice then opens", 60, 1, 2, true, 3, {1000, 1000}},
      {"pause of zero seconds", 3, 0, 2, true, 3, {0, 0}},
      {"largest pause does not overflow", 1, 65535, 1, true, 2, {65535000u}},
      {"always fails: 61 attempts, 60 pauses", 60, 1, 1000, false, 61, Pauses(60, 1000)},
      {"opens at the very last attempt", 60, 1, 60, true, 61, Pauses(60, 1000)},
  };
  for (const Case& c : cases) {
    FakeOsServices fresh;
    ScopedOsServices installed(fresh);
    fresh.AddFile(kPath, "x");
    fresh.FailOpens(kPath, std::vector<win::DWORD>(static_cast<std::size_t>(c.failures),
                                                   win::ERROR_SHARING_VIOLATION));
    CFile file;
    EXPECT_EQ(OpenFileWithRetry(kPath, file, CFile::modeRead, c.retries, c.waitSeconds), c.opened)
        << c.name;
    EXPECT_EQ(file.IsOpen(), c.opened) << c.name;
    EXPECT_EQ(fresh.CallCount("CreateFileA"), c.attempts) << c.name;
    EXPECT_EQ(fresh.sleeps, c.pauses) << c.name;
    EXPECT_EQ(fresh.CallCount("_access"), 1) << c.name << ": existence is tested once";
  }
}

TEST_F(OpenFileWithRetryTest, EveryCauseOfFailureIsRetried) {
  os.AddFile(kPath, "x");
  // Once the existence test has passed, even "not found" is tried again. The four errors use up
  // the four retries, and the fifth attempt opens.
  os.FailOpens(kPath, {win::ERROR_FILE_NOT_FOUND, win::ERROR_ACCESS_DENIED,
                       win::ERROR_PATH_NOT_FOUND, win::ERROR_SHARING_VIOLATION});
  CFile file;
  EXPECT_TRUE(OpenFileWithRetry(kPath, file, CFile::modeRead, 4, 1));
  EXPECT_EQ(os.sleeps, Pauses(4, 1000));
}

TEST_F(OpenFileWithRetryTest, PausesLieBetweenAttemptsOnly) {
  os.AddFile(kPath, "x");
  os.FailOpens(kPath, {win::ERROR_SHARING_VIOLATION, win::ERROR_SHARING_VIOLATION});
  CFile file;
  // One retry gives two attempts, and both fail here; a pause after the last would delay the
  // answer for nothing.
  EXPECT_FALSE(OpenFileWithRetry(kPath, file, CFile::modeRead, 1, 1));
  std::vector<std::string> sequence;
  for (const auto& call : os.calls) {
    if (call == "CreateFileA" || call == "Sleep") sequence.push_back(call);
  }
  EXPECT_EQ(sequence, (std::vector<std::string>{"CreateFileA", "Sleep", "CreateFileA"}));
}

TEST_F(OpenFileWithRetryTest, HeldFileOpensOnceReleased) {
  os.AddFile(kPath, "x");
  os.HoldOpen(kPath);
  // The second pause is already recorded when the hook runs, so the file is free before the third
  // attempt.
  os.afterCall = [this](const std::string& call) {
    if (call == "Sleep" && os.sleeps.size() == 2) os.Release(kPath);
  };
  CFile file;
  EXPECT_TRUE(OpenFileWithRetry(kPath, file, CFile::modeRead, 60, 1));
  EXPECT_EQ(os.sleeps, Pauses(2, 1000));
}

TEST_F(OpenFileWithRetryTest, FolderAndVanishedFileSpendEveryRetry) {
  // A folder passes the existence test but cannot be opened as a file.
  os.AddFolder(kPath);
  CFile folder;
  EXPECT_FALSE(OpenFileWithRetry(kPath, folder, CFile::modeRead, 60, 1));
  EXPECT_EQ(os.sleeps, Pauses(60, 1000));

  const char* vanishing = "C:\\Data\\vanishing.txt";
  os.AddFile(vanishing, "x");
  // Removes the file right after the existence test. That test is not repeated, so the loop goes
  // on to its last attempt.
  os.afterCall = [&](const std::string& call) {
    if (call == "_access") os.Remove(vanishing);
  };
  // Drops the folder's 60 pauses, so that the comparison below counts this call's alone.
  os.sleeps.clear();
  CFile gone;
  EXPECT_FALSE(OpenFileWithRetry(vanishing, gone, CFile::modeRead, 60, 1));
  EXPECT_EQ(os.sleeps, Pauses(60, 1000));
}

TEST_F(OpenFileWithRetryTest, AttributesAreResetBeforeEachAttemptOnlyWhenWriting) {
  struct Case {
    win::UINT flags;
    bool reset;
  };
  // The access mode in the lowest two bits decides: modeRead is 0 there, even combined with
  // modeCreate, and the other three values reset the attributes. A read-only file could not be
  // opened for writing otherwise.
  const Case cases[] = {
      {CFile::modeRead, false},
      {CFile::modeRead | CFile::shareDenyNone | CFile::modeCreate, false},
      {CFile::modeWrite, true},
      {CFile::modeReadWrite, true},
      {0x3, true},
  };
  for (const Case& c : cases) {
    FakeOsServices fresh;
    ScopedOsServices installed(fresh);
    fresh.AddFile(kPath, "x", win::FILE_ATTRIBUTE_READONLY | win::FILE_ATTRIBUTE_HIDDEN);
    // Every attempt fails, so the reset must come before each of them.
    fresh.FailOpens(kPath, std::vector<win::DWORD>(3, win::ERROR_SHARING_VIOLATION));
    CFile file;
    EXPECT_FALSE(OpenFileWithRetry(kPath, file, c.flags, 2, 0));
    // Two retries make three attempts, each with its own reset. The attributes stay normal
    // although no attempt succeeded, so a failed call can still change the file.
    EXPECT_EQ(fresh.CallCount("SetFileAttributesA"), c.reset ? 3 : 0) << "flags " << c.flags;
    EXPECT_EQ(fresh.Attributes(kPath), c.reset ? win::FILE_ATTRIBUTE_NORMAL
                                               : win::FILE_ATTRIBUTE_READONLY |
                                                     win::FILE_ATTRIBUTE_HIDDEN)
        << "flags " << c.flags;
  }
}

}  // namespace
}  // namespace kestrum::testing::open_file_with_retry_test
