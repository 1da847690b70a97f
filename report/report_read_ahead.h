// Reports read and split into rows on a thread of their own while the rows
// are counted on the caller's: the next blocks, and the next files, are on
// their way while the current one is counted. Memory stays within a few
// blocks and their rows; one file is open at a time, as when reading without
// a thread; a block holds as many small files as fit, so that a folder of
// small reports costs one hand-over per block, not per file. Where no thread
// can be made, the files are read on the caller's thread alone, with the
// same results.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/console_services.h"
#include "report/report_format.h"
#include "report/report_source.h"

namespace kestrum {

class ReportReadAhead {
 public:
  /// `files` (and the paths they point to) outlive this object. `threaded`
  /// false reads on the caller's thread only.
  /// `met` takes each file read, by identity; it is the thread's until
  /// this object is gone.
  ReportReadAhead(ConsoleServices& services, const std::vector<ReportToRead>& files,
                  FilesMet& met, std::size_t blockBytes = kReportBlockBytes,
                  bool threaded = true);
  /// Stops the thread, if any, and waits for its end: nothing is left open.
  ~ReportReadAhead();
  ReportReadAhead(const ReportReadAhead&) = delete;
  ReportReadAhead& operator=(const ReportReadAhead&) = delete;

  /// The next file's rows handed to `rows`, in order, and how its reading
  /// ended, exactly as when read without a thread. After a failure of a file marked
  /// `last`, nothing further is read.
  ReportReadOutcome ReadNext(ReportRows& rows);

  /// Whether a thread reads ahead.
  bool Threaded() const { return threaded_; }

 private:
  // A row as the thread found it, small so that the rows of a block cost
  // little beside it: its fields lie one after another with one byte
  // between them, from `at` in the block (or, for a row across blocks or
  // a quoted one, in the slot's own copy); field i ends at at + ends[i],
  // and begins one byte after the end of the one before it, one more where
  // `marks` has its bit (the ' before text that a spreadsheet would run).
  // An unreadable row has its reason; a file's end is a row too (kEnd), the
  // reason it was not read in the copy from ends[0] to ends[1], what its
  // rights allow from there to ends[2] (the error, then each account, each
  // ending in a zero byte), and `marks` whether it was read.
  struct Row {
    std::size_t line;
    const char* unreadable;
    std::uint32_t at;
    std::uint32_t marks;
    std::array<std::uint32_t, kReportColumnCount> ends;
  };
  static constexpr std::uint32_t kCopied = 0x80000000u;
  static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
  // Blocks of one or more files, and their rows and ends, on their way from
  // the thread to the reader.
  // On cache lines of their own: the thread fills one while the reader
  // empties the one before it.
  struct alignas(64) Slot {
    std::unique_ptr<char[]> bytes;  // grown as needed, up to blockBytes_
    std::size_t capacity = 0, used = 0;
    std::vector<Row> rows;
    std::string copies;
  };
  static constexpr std::size_t kSlots = 4;
  class Producer;
  static void Run(void* self);
  bool ProduceFile(const ReportToRead& file);
  Slot* Held();
  Slot* NextFree();
  void Publish();
  Slot* NextFilled();
  void Release();
  void Stop();
  void Wake(std::atomic<bool>& waiting, win::HANDLE event);
  // The rows, as the thread splits them, into the slot it fills.
  struct Split final : ReportRows {
    explicit Split(ReportReadAhead& ahead) : ahead(ahead) {}
    void AddRow(std::size_t line, const ReportFields& fields) override;
    void AddUnreadable(std::size_t line, const char* reason) override;
    ReportReadAhead& ahead;
  };
  bool Take(Slot& slot, ReportRows& rows, ReportReadOutcome& outcome);

  ConsoleServices& services_;
  const std::vector<ReportToRead>& files_;
  std::size_t blockBytes_;
  std::size_t next_ = 0;  // the next file ReadNext returns
  bool ended_ = false;    // a file marked last failed
  bool threaded_ = false;
  // Without a thread: where a published slot's rows go at once.
  ReportRows* rows_ = nullptr;
  ReportReadOutcome outcome_;
  // The thread's own: the accounts named so far, the files met.
  AccountNames names_;
  FilesMet& met_;

  // The ring: the thread fills slots in turn, the caller empties them in
  // turn. Each side waits on its event only after saying so in its flag,
  // so that the other side signals only when someone waits.
  std::array<Slot, kSlots> slots_;
  // Each side's counter and flag on a cache line of its own: written by one
  // thread and read by the other at every hand-over, they must not share a
  // line with each other or with what either side writes row by row.
  alignas(64) std::atomic<std::size_t> filled_{0};
  std::atomic<bool> readerWaits_{false};
  alignas(64) std::atomic<std::size_t> freed_{0};
  std::atomic<bool> producerWaits_{false};
  alignas(64) std::atomic<bool> finished_{false}, stop_{false};
  win::HANDLE filledEvent_ = nullptr, freedEvent_ = nullptr, thread_ = nullptr;
  // The thread's own: the slot it fills, and whether it holds it.
  alignas(64) std::size_t producing_ = 0;
  bool holding_ = false;
  // The caller's own: how far it is in the slot it empties.
  alignas(64) std::size_t row_ = 0;
};

}  // namespace kestrum
