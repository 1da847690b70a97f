// The console program's services, its report protocol and the summary's
// reading and page against a real Windows API: share modes, byte-range
// locks, replacing a file in one step, code-page conversion.
// Our headers come first: windows.h turns the names in win_types.h into macros.
// clang-format off
#include "console/file_identity.h"
#include "console/file_names.h"
#include "console/folder_listing.h"
#include "console/replace_file.h"
#include "console/shared_file.h"
#include "console/system_text.h"
#include "finding/csv_output.h"
#include "platform/text_encoding.h"
#include "platform/win32/win32_console_services.h"
#include "report/report_file.h"
#include "report/report_source.h"
#include "report/report_wait.h"
#include "summary/report_set.h"
#include "summary/summary_page.h"
#include "tests/win32/scratch.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
// clang-format on

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrum::testing::win32_console_services_test {
namespace {

constexpr char kRow[] = "PC-07,2026-12-16T09:30:05Z,1.1.0,other-release,false,,,,\r\n";

class Win32ConsoleServicesTest : public ::testing::Test {
 protected:
  Win32ConsoleServices services;
  ScratchFolder folder;

  std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
};

// The first field of every row, and the reason of every unreadable one.
struct Rows final : ReportRows {
  explicit Rows(std::vector<std::string>& events) : events(events) {}
  void AddRow(std::size_t line, const ReportRowReader::Fields& fields) override {
    events.push_back(std::to_string(line) + " " + std::string(fields[0]) + " " +
                     std::string(fields[ColumnMatchedLine]));
  }
  void AddUnreadable(std::size_t line, const char* reason) override {
    events.push_back(std::to_string(line) + " " + reason);
  }
  std::vector<std::string>& events;
};

TEST_F(Win32ConsoleServicesTest, ReportIsMadeThenAppendedAndItsLockLetGo) {
  const std::string path = folder.Path() + "\\report.csv";
  ASSERT_TRUE(AppendReportRow(services, path, kRow).written);
  ASSERT_TRUE(AppendReportRow(services, path, kRow).written);
  EXPECT_EQ(Contents(path), std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\n" + kRow + kRow);
  // Nothing is left locked: another handle can lock the whole file at once.
  HANDLE other = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  EXPECT_TRUE(::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                           MAXDWORD, &at));
  ::UnlockFileEx(other, 0, MAXDWORD, MAXDWORD, &at);
  ::CloseHandle(other);
}

TEST_F(Win32ConsoleServicesTest, AnotherWritersOpenOrLockIsSeenAsBusy) {
  const std::string path = folder.Path() + "\\report.csv";
  ASSERT_TRUE(AppendReportRow(services, path, kRow).written);
  const std::u16string wide = Utf8ToUtf16(path);

  HANDLE held = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(services.CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(services.GetLastError(), static_cast<win::DWORD>(ERROR_SHARING_VIOLATION));
  ::CloseHandle(held);

  // A lock taken through a handle that shares writing: how another computer
  // looks from here, since share modes do not cross computers everywhere.
  HANDLE locker =
      ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locker, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  ASSERT_TRUE(::LockFileEx(locker, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at));
  const ConsoleHandle mine(services,
                           services.CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL));
  ASSERT_TRUE(mine);
  EXPECT_FALSE(services.LockFileEx(mine.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                                   ~std::uint64_t{0}));
  EXPECT_EQ(services.GetLastError(), static_cast<win::DWORD>(ERROR_LOCK_VIOLATION));
  ::UnlockFileEx(locker, 0, MAXDWORD, MAXDWORD, &at);
  ::CloseHandle(locker);
}

TEST_F(Win32ConsoleServicesTest, ForeignFileAndMissingFolderAreLeftAlone) {
  const std::string foreign = folder.Write("insttype.lyt", "walivnl\tCD\r\n");
  const ReportOutcome refused = AppendReportRow(services, foreign, kRow);
  EXPECT_FALSE(refused.written);
  EXPECT_EQ(Contents(foreign), "walivnl\tCD\r\n");

  const std::string missing = folder.Path() + "\\no such folder\\report.csv";
  EXPECT_FALSE(AppendReportRow(services, missing, kRow).written);
  EXPECT_EQ(::GetFileAttributesA((folder.Path() + "\\no such folder").c_str()),
            INVALID_FILE_ATTRIBUTES);

  EXPECT_FALSE(AppendReportRow(services, "NUL", kRow).written) << "a device is no report";
}

TEST_F(Win32ConsoleServicesTest, ReportsOfManyBlocksAreReadWholeAndNothingIsLeftOpen) {
  // Several blocks of rows, some quoted across lines and some unreadable,
  // and a small file after them.
  std::string big = std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\n";
  int rowsWritten = 0;
  for (; big.size() < 3 * kReportBlockBytes + 12345; ++rowsWritten) {
    const int i = rowsWritten;
    big += i % 13 == 5   ? "PC-" + std::to_string(i) + ",t,v,cd-release,true,\"a,\r\nb\",L,,\r\n"
           : i % 17 == 3 ? std::string("torn,\"row\r\n")
                         : "PC-" + std::to_string(i) + ",t,v,other-release,false,E,L,'=M,\r\n";
  }
  const std::vector<std::string> paths = {
      folder.Write("big.csv", big),
      folder.Write("small.csv", std::string(kCsvHeader) + "\nPC-1,t,v,x,,,,,\n")};
  std::vector<std::string> events;
  Rows rows(events);
  AccountNames names(services);
  FilesMet met;
  ReportReading run{names, &met};
  for (const std::string& path : paths) {
    const ReportReadOutcome read = ReadReportRows(services, {&path}, run, rows);
    EXPECT_EQ(read.read, ReportRead::Counted) << read.message;
  }
  // Each torn row is one unreadable row and takes the next line with it.
  EXPECT_GT(events.size(), 40000u);
  EXPECT_LE(events.size(), static_cast<std::size_t>(rowsWritten) + 1);
  // Nothing of either file is held: each can go at once.
  for (const std::string& path : paths) EXPECT_TRUE(::DeleteFileA(path.c_str())) << path;
}

TEST_F(Win32ConsoleServicesTest, AFileIsKnownByItsIdentityWhateverItsSpelling) {
  const std::string path = folder.Write("Site.csv", "x");
  const std::string other = folder.Write("other.csv", "y");
  const std::string link = folder.Path() + "\\link.csv";
  ASSERT_TRUE(::CreateHardLinkA(link.c_str(), path.c_str(), nullptr));
  const std::optional<FileIdentity> identity = IdentityOfPath(services, path);
  ASSERT_TRUE(identity);
  EXPECT_TRUE(identity->wide) << "FileIdInfo, as Windows 8 and later give it";
  std::string upper = path;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const std::string& spelling : {"\\\\?\\" + path, upper, link}) {
    const std::optional<FileIdentity> again = IdentityOfPath(services, spelling);
    ASSERT_TRUE(again) << spelling;
    EXPECT_TRUE(SameIdentity(*identity, *again)) << spelling;
  }
  const std::optional<FileIdentity> another = IdentityOfPath(services, other);
  ASSERT_TRUE(another);
  EXPECT_FALSE(SameIdentity(*identity, *another));
  EXPECT_FALSE(IdentityOfPath(services, folder.Path() + "\\missing.csv"));
  // The cheap index agrees: the same for both names, another for another file.
  const auto open = [&](const std::string& name) {
    return ConsoleHandle(services, ::CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                 nullptr, OPEN_EXISTING, 0, nullptr));
  };
  const ConsoleHandle byPath = open(path), byLink = open(link), byOther = open(other);
  EXPECT_NE(IndexOf(services, byPath.Get()), 0u);
  EXPECT_EQ(IndexOf(services, byPath.Get()), IndexOf(services, byLink.Get()));
  EXPECT_NE(IndexOf(services, byPath.Get()), IndexOf(services, byOther.Get()));
  // The identity before Windows 8 names the same file as FileIdInfo does.
  win::BY_HANDLE_FILE_INFORMATION old{};
  ASSERT_TRUE(services.GetFileInformationByHandle(byLink.Get(), &old));
  FileIdentity oldIdentity;
  oldIdentity.wide = false;
  oldIdentity.volume = old.dwVolumeSerialNumber;
  const std::uint64_t index =
      static_cast<std::uint64_t>(old.nFileIndexHigh) << 32 | old.nFileIndexLow;
  for (int i = 0; i < 8; ++i) oldIdentity.id[i] = static_cast<std::uint8_t>(index >> (8 * i));
  EXPECT_TRUE(SameIdentity(*identity, oldIdentity));
  // Met by one name, the file is met again by the other.
  FilesMet met;
  EXPECT_EQ(met.Meet(services, byPath.Get(), path).meeting, FilesMet::Meeting::First);
  EXPECT_EQ(met.Meet(services, byOther.Get(), other).meeting, FilesMet::Meeting::First);
  const FilesMet::Met again = met.Meet(services, byLink.Get(), link);
  EXPECT_EQ(again.meeting, FilesMet::Meeting::Again);
  ASSERT_NE(again.first, nullptr);
  EXPECT_EQ(*again.first, path);
}

TEST_F(Win32ConsoleServicesTest, AReportThatEveryoneMayChangeIsNamedAndOnlyThatOne) {
  const std::string header = std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\n";
  const std::vector<std::string> paths = {folder.Write("PC-07.csv", header + kRow),
                                          folder.Write("PC-08.csv", header)};
  // Everyone may write and delete: Wine keeps it as the file's mode bits.
  PSECURITY_DESCRIPTOR open = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1301ff;;;WD)", SDDL_REVISION_1, &open, nullptr));
  const std::wstring wide(paths[0].begin(), paths[0].end());
  ASSERT_TRUE(::SetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, open));
  ::LocalFree(open);

  const std::string computer = "PC-07", other = "PC-08";
  AccountNames names(services);
  ReportReading run{names};
  std::vector<std::string> events;
  Rows rows(events);
  // Made by this prefix's user, a named user, not by another computer: both
  // are read.
  const ReportReadOutcome first =
      ReadReportRows(services, {&paths[0], Guarded{{}, &computer}}, run, rows);
  ASSERT_EQ(first.read, ReportRead::Counted) << first.message;
  EXPECT_EQ(first.rights.error, "");
  ASSERT_EQ(first.rights.accounts.size(), 1u);
  EXPECT_EQ(first.rights.accounts[0], "Everyone");
  const ReportReadOutcome second =
      ReadReportRows(services, {&paths[1], Guarded{{}, &other}}, run, rows);
  ASSERT_EQ(second.read, ReportRead::Counted) << second.message;
  EXPECT_TRUE(second.rights.Sound()) << second.rights.error;
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(Win32ConsoleServicesTest, TheSummaryReadsBesideWritersUnderASharedLock) {
  const std::string path = folder.Path() + "\\report.csv";
  ASSERT_TRUE(AppendReportRow(services, path, kRow).written);
  std::vector<std::string> computers;
  const auto read = [&] {
    computers.clear();
    Rows rows(computers);
    AccountNames names(services);
    ReportReading run{names};
    return ReadReportRows(services, {&path}, run, rows);
  };

  // A writer's handle, as AppendReportRow opens it: reading beside it is allowed...
  HANDLE writer = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  win::DWORD error = 0;
  {
    const ConsoleHandle reader = OpenShared(services, path, error);
    ASSERT_TRUE(reader) << error;
    // ...but not while it appends: its exclusive lock refuses the shared one.
    OVERLAPPED at{};
    ASSERT_TRUE(::LockFileEx(writer, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at));
    EXPECT_FALSE(WholeFileLock(services, reader.Get(), 0));
    EXPECT_EQ(services.GetLastError(), static_cast<win::DWORD>(ERROR_LOCK_VIOLATION));
    ::UnlockFileEx(writer, 0, MAXDWORD, MAXDWORD, &at);
    // And while the reader holds its shared lock, the writer must wait.
    const WholeFileLock shared(services, reader.Get(), 0);
    ASSERT_TRUE(shared);
    EXPECT_FALSE(::LockFileEx(writer, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                              MAXDWORD, MAXDWORD, &at));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  }
  ::CloseHandle(writer);
  ASSERT_EQ(read().read, ReportRead::Counted);
  ASSERT_EQ(computers.size(), 1u);
  EXPECT_EQ(computers[0].substr(0, 8), "2 PC-07 ");

  // A program that holds the file without sharing is seen as busy.
  HANDLE exclusive =
      ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(OpenShared(services, path, error));
  EXPECT_TRUE(IsBusy(error)) << error;
  ::CloseHandle(exclusive);
}

TEST_F(Win32ConsoleServicesTest, ThePageReplacesOnlyItsOwnKindAndLeavesNoTemporaryFile) {
  const std::string page = folder.Path() + "\\fleet.html";
  const auto write = [&](const std::string& path, const std::string& bytes) {
    return ReplaceOwnFile(services, path, bytes, kPageStart, "page");
  };
  ASSERT_TRUE(write(page, std::string(kPageStart) + "one").written);
  ASSERT_TRUE(write(page, std::string(kPageStart) + "two").written);
  EXPECT_EQ(Contents(page), std::string(kPageStart) + "two");

  const std::string notes = folder.Write("notes.html", "<html>mine</html>");
  const ReplaceOutcome refused = write(notes, std::string(kPageStart) + "three");
  EXPECT_FALSE(refused.written);
  EXPECT_NE(refused.message.find("is not a page written by this program"), std::string::npos);
  EXPECT_EQ(Contents(notes), "<html>mine</html>");

  EXPECT_FALSE(write(folder.Path(), kPageStart).written) << "a folder";
  EXPECT_FALSE(write(folder.Path() + "\\missing\\fleet.html", kPageStart).written);

  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = ::FindFirstFileA((folder.Path() + "\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    if (found.cFileName[0] != '.') names.push_back(found.cFileName);
  } while (::FindNextFileA(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fleet.html", "notes.html"}));
}

TEST_F(Win32ConsoleServicesTest, AFolderOfReportsIsListedAndItsPathsResolved) {
  folder.Write("PC-02.csv", std::string(kUtf8ByteOrderMark) + kCsvHeader + "\r\n" + kRow);
  folder.Write("pc-01.CSV", "");
  folder.Write("notes.txt", "x");
  ASSERT_TRUE(::CreateDirectoryA((folder.Path() + "\\old.csv").c_str(), nullptr));
  FolderFiles files = ListFolderFiles(services, folder.Path() + "\\");
  ASSERT_TRUE(files.listed) << files.error;
  std::sort(files.names.begin(), files.names.end(), NameBefore);
  EXPECT_EQ(files.names, (std::vector<std::string>{"notes.txt", "pc-01.CSV", "PC-02.csv"}))
      << "files only, no folder, no . or ..";

  win::DWORD error = 0;
  EXPECT_EQ(KindOfPath(services, folder.Path(), error), PathKind::Folder);
  EXPECT_EQ(KindOfPath(services, folder.Path() + "\\", error), PathKind::Folder);
  EXPECT_EQ(KindOfPath(services, folder.Path() + "\\PC-02.csv", error), PathKind::File);
  EXPECT_EQ(KindOfPath(services, folder.Path() + "\\PC-03.csv", error), PathKind::Nothing);
  EXPECT_EQ(error, static_cast<win::DWORD>(ERROR_FILE_NOT_FOUND));

  const std::string full = FullPath(services, folder.Path());
  EXPECT_EQ(FullPath(services, folder.Path() + "\\.\\old.csv\\..\\PC-02.csv"),
            full + "\\PC-02.csv");
  EXPECT_EQ(FullPath(services, folder.Path() + "/old.csv/"), full + "\\old.csv");

  const ReportSet set = ResolveReports(services, {folder.Path() + "\\*.csv", folder.Path()});
  ASSERT_EQ(set.message, "");
  ASSERT_EQ(set.files.size(), 2u) << "a pattern's files, then the folder's once more: read once";
  EXPECT_EQ(set.files[0].path, folder.Path() + "\\pc-01.CSV");
  EXPECT_FALSE(set.files[0].computer.has_value());
  EXPECT_EQ(set.files[1].path, folder.Path() + "\\PC-02.csv");
}

TEST_F(Win32ConsoleServicesTest, SystemTextsArriveAsUtf8) {
  EXPECT_FALSE(ComputerName(services).empty());
  const ErrorInfo error = SystemErrorInfo(services, ERROR_SHARING_VIOLATION);
  EXPECT_EQ(error.code, 32);
  EXPECT_FALSE(error.text.empty());
  EXPECT_NE(error.text.back(), '\n');
  const std::string time = UtcTime(services);
  EXPECT_EQ(time.size(), 20u);
  EXPECT_EQ(time.back(), 'Z');
  if (::GetACP() == 1252) {
    EXPECT_EQ(AnsiToUtf8(services, "caf\xE9"), "caf\xC3\xA9");
  }
  // A file is no console: output there goes as UTF-8 bytes.
  const std::string path = folder.Write("out.txt", "");
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  win::DWORD mode = 0;
  EXPECT_FALSE(services.GetConsoleMode(file, &mode));
  ::CloseHandle(file);
}

}  // namespace
}  // namespace kestrum::testing::win32_console_services_test
