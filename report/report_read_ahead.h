// Reports read and split into rows on a thread of their own while the rows
// are counted on the caller's: a bounded buffer of a few slots between the
// two. The thread reads each file in blocks of its own and copies every row
// it splits into the slot it fills; a slot goes to the reader when it holds
// enough bytes, rows or files' ends, or when the thread must wait for a
// writer. Where no thread can be made, the files are read on the caller's
// thread alone, with the same results.
//
// The hand-over, textbook style: `free` counts the slots the thread may fill,
// `full` those the reader may empty. The thread waits on `free`, fills
// slot n, releases `full`; the reader waits on `full`, empties slot n,
// releases `free`. A semaphore's release and the wait it ends order all that
// came before, so a slot's contents need no lock of their own: a slot
// belongs to one side at a time. Nothing else is shared but `stop_`.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/file_identity.h"
#include "platform/console_services.h"
#include "report/report_format.h"
#include "report/report_source.h"

namespace kestrum {

class ReportReadAhead {
 public:
  /// A slot is handed over once it holds this many bytes of fields, rows
  /// or files' ends, whichever comes first. With kSlots slots, the rows in
  /// memory stay within a few MiB whatever the lines are.
  static constexpr std::size_t kSlots = 4;
  static constexpr std::size_t kSlotBytes = 256 * 1024;
  static constexpr std::size_t kSlotRows = 8192;
  static constexpr std::size_t kSlotFiles = 64;

  /// `files` (and the paths they point to) outlive this object; `met`, if
  /// given, takes each file read, by identity (a file met before is not
  /// read again), and is the thread's until this object is gone. `threaded`
  /// false reads on the caller's thread only.
  ReportReadAhead(ConsoleServices& services, const std::vector<ReportToRead>& files,
                  FilesMet* met, std::size_t blockBytes = kReportBlockBytes,
                  bool threaded = true);
  /// Stops the thread, if any, and waits for its end: nothing is left open.
  ~ReportReadAhead();
  ReportReadAhead(const ReportReadAhead&) = delete;
  ReportReadAhead& operator=(const ReportReadAhead&) = delete;

  /// The next file's rows handed to `rows`, in order, and how its reading
  /// ended, exactly as when read without a thread. After a failure of a file
  /// whose failure ends the reading, nothing further is read.
  ReportReadOutcome ReadNext(ReportRows& rows);

  /// Whether a thread reads ahead.
  bool Threaded() const { return thread_ != nullptr; }

 private:
  // One thing the thread found, in file order.
  struct Record {
    enum class Kind : std::uint8_t { Row, Unreadable, FileEnd };
    Kind kind;
    std::size_t line;
    const char* reason;  // of an unreadable row
    // A row: its bytes in the slot's from `at`, field i from at + begins[i]
    // to at + ends[i]. A file's end: its outcome's index in `at`.
    std::uint32_t at;
    std::array<std::uint32_t, kReportColumnCount> begins, ends;
  };
  struct Slot {
    std::string bytes;
    std::vector<Record> records;
    std::vector<ReportReadOutcome> ends;
    // The thread's last: it ended, and nothing follows.
    bool last = false;
  };
  // The thread's rows, copied into the slot it fills.
  struct Copy final : ReportRows {
    explicit Copy(ReportReadAhead& ahead) : ahead(ahead) {}
    void AddRow(std::size_t line, const ReportFields& fields) override;
    void AddUnreadable(std::size_t line, const char* reason) override;
    ReportReadAhead& ahead;
  };
  class Blocks;

  static void Run(void* self);
  // The thread's side.
  bool Produce(const ReportToRead& file);
  Slot* Filling();
  void HandOverIfFull();
  void HandOver();
  void DropUnfinishedFile();
  // The reader's side.
  Slot* Emptying();
  void GiveBack();

  ConsoleServices& services_;
  const std::vector<ReportToRead>& files_;
  std::size_t blockBytes_;
  FilesMet* met_;
  std::array<Slot, kSlots> slots_;
  win::HANDLE free_ = nullptr, full_ = nullptr, thread_ = nullptr;
  std::atomic<bool> stop_{false};

  // The thread's own: the accounts named so far, the slot it fills.
  AccountNames names_;
  std::size_t filled_ = 0;
  Slot* filling_ = nullptr;
  // The reader's own: the slot it empties and where in it, the next file.
  std::size_t emptied_ = 0;
  Slot* emptying_ = nullptr;
  std::size_t record_ = 0;
  bool lastEmptied_ = false;
  // The next file, and whether a failure ended the reading.
  std::size_t next_ = 0;
  bool ended_ = false;
};

}  // namespace kestrum
