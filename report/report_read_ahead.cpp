#include "report/report_read_ahead.h"

#include <new>
#include <utility>

namespace kestrum {

namespace {

// The thread ended before the file's end: it ran out of memory.
constexpr char kNotRead[] = "could not be read: the program ran out of memory.";

}  // namespace

// While the thread waits for a writer, the reader counts what is there.
class ReportReadAhead::Blocks final : public ReadingWaits {
 public:
  explicit Blocks(ReportReadAhead& ahead) : ahead_(ahead) {}
  bool Stopping() override { return ahead_.stop_.load(); }
  void Busy() override {
    if (ahead_.filling_ != nullptr) ahead_.HandOver();
  }

 private:
  ReportReadAhead& ahead_;
};

ReportReadAhead::ReportReadAhead(ConsoleServices& services, const std::vector<ReportToRead>& files,
                                 FilesMet* met, std::size_t blockBytes, bool threaded)
    : services_(services), files_(files), blockBytes_(blockBytes), met_(met), names_(services) {
  if (!threaded || files_.empty()) return;
  // One more than the slots: the release that wakes a thread to stop.
  free_ = services_.CreateSemaphoreW(kSlots, kSlots + 1);
  full_ = services_.CreateSemaphoreW(0, kSlots + 1);
  if (free_ != nullptr && full_ != nullptr) thread_ = services_.CreateThread(Run, this);
  if (thread_ == nullptr) {
    // Read on this thread alone.
    if (free_ != nullptr) services_.CloseHandle(free_);
    if (full_ != nullptr) services_.CloseHandle(full_);
    free_ = full_ = nullptr;
  }
}

ReportReadAhead::~ReportReadAhead() {
  if (thread_ == nullptr) return;
  stop_.store(true);
  services_.ReleaseSemaphore(free_, 1);  // should it wait for a slot
  services_.WaitForSingleObject(thread_, win::INFINITE);
  services_.CloseHandle(thread_);
  services_.CloseHandle(free_);
  services_.CloseHandle(full_);
}

// --- The thread -------------------------------------------------------------

void ReportReadAhead::Run(void* self) {
  auto& ahead = *static_cast<ReportReadAhead*>(self);
  try {
    for (const ReportToRead& file : ahead.files_) {
      if (ahead.stop_.load() || ahead.Produce(file)) break;
    }
  } catch (const std::bad_alloc&) {
    // The files read whole so far still reach the reader; the one being
    // read, and those after it, are not read.
    ahead.DropUnfinishedFile();
  }
  // The end, in the slot being filled or one of its own.
  if (Slot* slot = ahead.Filling()) {
    slot->last = true;
    ahead.HandOver();
  }
}

// One file into the slots, its end after its rows; true when its failure
// ends the reading.
bool ReportReadAhead::Produce(const ReportToRead& file) {
  Copy copy(*this);
  Blocks waits(*this);
  ReportReadOutcome outcome =
      ReadReportRows(services_, file, names_, met_, copy, blockBytes_, &waits);
  const bool ends = !outcome.read && file.failureEndsReading;
  Slot* slot = Filling();
  if (slot == nullptr) return true;
  // The outcome first: should the record not fit, no record names it.
  slot->ends.push_back(std::move(outcome));
  Record& end = slot->records.emplace_back();
  end.kind = Record::Kind::FileEnd;
  end.at = static_cast<std::uint32_t>(slot->ends.size() - 1);
  HandOverIfFull();
  return ends;
}

void ReportReadAhead::Copy::AddRow(std::size_t line, const ReportFields& fields) {
  Slot* slot = ahead.Filling();
  if (slot == nullptr) return;
  Record& row = slot->records.emplace_back();
  row.kind = Record::Kind::Row;
  row.line = line;
  row.at = static_cast<std::uint32_t>(slot->bytes.size());
  // Most rows lie as they were written, each field after a comma (and a '
  // that kept it from being a formula): copied in one piece. Fields that
  // were unquoted lie apart, and are copied one by one.
  bool together = true;
  const auto address = [](const char* at) { return reinterpret_cast<std::uintptr_t>(at); };
  for (std::size_t i = 1; together && i < kReportColumnCount; ++i) {
    const std::uintptr_t gap =
        address(fields[i].data()) - address(fields[i - 1].data()) - fields[i - 1].size();
    together = gap == 1 || gap == 2;
  }
  if (together) {
    const char* const first = fields[0].data();
    const std::string_view& last = fields[kReportColumnCount - 1];
    slot->bytes.append(first, static_cast<std::size_t>(last.data() + last.size() - first));
    for (std::size_t i = 0; i < kReportColumnCount; ++i) {
      row.begins[i] = static_cast<std::uint32_t>(fields[i].data() - first);
      row.ends[i] = static_cast<std::uint32_t>(row.begins[i] + fields[i].size());
    }
  } else {
    for (std::size_t i = 0; i < kReportColumnCount; ++i) {
      row.begins[i] = static_cast<std::uint32_t>(slot->bytes.size() - row.at);
      slot->bytes.append(fields[i]);
      row.ends[i] = static_cast<std::uint32_t>(slot->bytes.size() - row.at);
    }
  }
  ahead.HandOverIfFull();
}

void ReportReadAhead::Copy::AddUnreadable(std::size_t line, const char* reason) {
  Slot* slot = ahead.Filling();
  if (slot == nullptr) return;
  Record& row = slot->records.emplace_back();
  row.kind = Record::Kind::Unreadable;
  row.line = line;
  row.reason = reason;
  ahead.HandOverIfFull();
}

// The slot the thread fills, waiting for a free one if it holds none;
// null once the reader is gone.
ReportReadAhead::Slot* ReportReadAhead::Filling() {
  if (filling_ != nullptr) return filling_;
  // Checked before each wait too: the one release that wakes a stopping
  // thread must not be the last it waits for.
  if (stop_.load()) return nullptr;
  services_.WaitForSingleObject(free_, win::INFINITE);
  if (stop_.load()) return nullptr;
  Slot& slot = slots_[filled_ % kSlots];
  slot.bytes.clear();
  slot.records.clear();
  slot.ends.clear();
  slot.last = false;
  filling_ = &slot;
  return filling_;
}

void ReportReadAhead::HandOverIfFull() {
  const Slot& slot = *filling_;
  if (slot.bytes.size() >= kSlotBytes || slot.records.size() >= kSlotRows ||
      slot.ends.size() >= kSlotFiles) {
    HandOver();
  }
}

void ReportReadAhead::HandOver() {
  filling_ = nullptr;
  ++filled_;
  services_.ReleaseSemaphore(full_, 1);
}

// What the slot holds of a file whose end it will not reach; nothing here
// allocates.
void ReportReadAhead::DropUnfinishedFile() {
  if (filling_ == nullptr) return;
  std::vector<Record>& records = filling_->records;
  std::size_t keep = records.size();
  while (keep > 0 && records[keep - 1].kind != Record::Kind::FileEnd) --keep;
  records.resize(keep);
}

// --- The reader ---------------------------------------------------------------

// The slot the reader empties, waiting for a full one if it holds none;
// null once the thread's last slot was emptied.
ReportReadAhead::Slot* ReportReadAhead::Emptying() {
  if (emptying_ != nullptr) return emptying_;
  if (lastEmptied_) return nullptr;
  services_.WaitForSingleObject(full_, win::INFINITE);
  emptying_ = &slots_[emptied_ % kSlots];
  record_ = 0;
  return emptying_;
}

void ReportReadAhead::GiveBack() {
  // The thread's last slot is never given back: nothing would fill it.
  lastEmptied_ = emptying_->last;
  emptying_ = nullptr;
  if (lastEmptied_) return;
  ++emptied_;
  services_.ReleaseSemaphore(free_, 1);
}

ReportReadOutcome ReportReadAhead::ReadNext(ReportRows& rows) {
  if (next_ >= files_.size() || ended_) return UnreadReport("", kNotRead);
  const ReportToRead& file = files_[next_++];
  ReportReadOutcome outcome;
  if (!Threaded()) {
    outcome = ReadReportRows(services_, file, names_, met_, rows, blockBytes_);
  } else {
    // Up to the file's end, through as many slots as its rows took.
    bool end = false;
    ReportRowReader::Fields fields;
    for (Slot* slot; !end && (slot = Emptying()) != nullptr;) {
      while (!end && record_ < slot->records.size()) {
        const Record& record = slot->records[record_++];
        switch (record.kind) {
          case Record::Kind::Row: {
            const char* const base = slot->bytes.data() + record.at;
            for (std::size_t i = 0; i < kReportColumnCount; ++i) {
              fields[i] = std::string_view(base + record.begins[i],
                                           record.ends[i] - record.begins[i]);
            }
            rows.AddRow(record.line, fields);
            break;
          }
          case Record::Kind::Unreadable:
            rows.AddUnreadable(record.line, record.reason);
            break;
          case Record::Kind::FileEnd:
            outcome = std::move(slot->ends[record.at]);
            end = true;
            break;
        }
      }
      if (record_ == slot->records.size()) GiveBack();
    }
    if (!end) outcome = UnreadReport(*file.path, kNotRead);
  }
  if (!outcome.read && file.failureEndsReading) ended_ = true;
  return outcome;
}

}  // namespace kestrum
