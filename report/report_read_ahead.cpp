#include "report/report_read_ahead.h"

#include <algorithm>
#include <utility>

namespace kestrum {

namespace {

// The thread ended before the file's end: it ran out of memory.
constexpr char kNotRead[] = "could not be read: the program ran out of memory.";

}  // namespace

// The thread's side of ReadReportBlocks: each block into the slot it
// holds while it fits there, else into the next free one, and split into
// rows at once.
class ReportReadAhead::Producer final : public ReportBlocks {
 public:
  Producer(ReportReadAhead& ahead, ReportRowReader& rows) : ahead_(ahead), rows_(rows) {}
  char* Room(std::size_t bytes) override {
    Slot* slot = ahead_.Held();
    if (slot != nullptr && slot->used + bytes > ahead_.blockBytes_) {
      ahead_.Publish();
      slot = nullptr;
    }
    if (slot == nullptr) slot = ahead_.NextFree();
    if (slot == nullptr) return nullptr;
    if (slot->used + bytes > slot->capacity) {
      // Grown only as far as the reports need: small files take little. The
      // rows refer to the block by offset, so moving it is safe.
      const std::size_t capacity =
          std::min(std::max(slot->used + bytes, 2 * slot->capacity), ahead_.blockBytes_);
      std::unique_ptr<char[]> grown(new char[capacity]);
      std::copy(slot->bytes.get(), slot->bytes.get() + slot->used, grown.get());
      slot->bytes = std::move(grown);
      slot->capacity = capacity;
    }
    return slot->bytes.get() + slot->used;
  }
  void Filled(std::size_t skip, std::size_t length) override {
    Slot& slot = *ahead_.Held();
    const char* const block = slot.bytes.get() + slot.used;
    slot.used += length;
    rows_.Feed(std::string_view(block + skip, length - skip));
  }
  bool Stopping() override { return ahead_.stop_.load(); }
  // While the thread waits for a writer, the reader counts what is there.
  void Busy() override {
    if (ahead_.holding_) ahead_.Publish();
  }

 private:
  ReportReadAhead& ahead_;
  ReportRowReader& rows_;
};

ReportReadAhead::ReportReadAhead(ConsoleServices& services, const std::vector<ReportToRead>& files,
                                 FilesMet& met, std::size_t blockBytes, bool threaded)
    : services_(services),
      files_(files),
      blockBytes_(std::max(blockBytes, kReportStartBytes)),
      names_(services),
      met_(met) {
  if (!threaded || files_.empty()) return;
  filledEvent_ = services_.CreateEventW(win::FALSE, win::FALSE);
  freedEvent_ = services_.CreateEventW(win::FALSE, win::FALSE);
  // Set before the thread starts, which reads it; the thread may run at once.
  threaded_ = filledEvent_ != nullptr && freedEvent_ != nullptr;
  if (threaded_) thread_ = services_.CreateThread(Run, this);
  if (thread_ == nullptr) {
    // Read on this thread alone.
    threaded_ = false;
    if (filledEvent_ != nullptr) services_.CloseHandle(filledEvent_);
    if (freedEvent_ != nullptr) services_.CloseHandle(freedEvent_);
    filledEvent_ = freedEvent_ = nullptr;
  }
}

ReportReadAhead::~ReportReadAhead() {
  if (thread_ == nullptr) return;
  Stop();
  services_.WaitForSingleObject(thread_, win::INFINITE);
  services_.CloseHandle(thread_);
  services_.CloseHandle(filledEvent_);
  services_.CloseHandle(freedEvent_);
}

void ReportReadAhead::Run(void* self) {
  auto& ahead = *static_cast<ReportReadAhead*>(self);
  try {
    for (const ReportToRead& file : ahead.files_) {
      if (ahead.ProduceFile(file)) break;
    }
    if (ahead.holding_) ahead.Publish();
  } catch (...) {
    // Out of memory: the reader learns it from the files left unread.
  }
  ahead.finished_.store(true);
  ahead.Wake(ahead.readerWaits_, ahead.filledEvent_);
}

// One file into the slots, its end after its rows; true when its failure
// ends the reading.
bool ReportReadAhead::ProduceFile(const ReportToRead& file) {
  Split split(*this);
  ReportRowReader rows(split);
  Producer blocks(*this, rows);
  std::string reason;
  TrustCheck trust{names_, file.computer, {}};
  bool again = false;
  const bool read =
      ReadReportBlocks(services_, *file.path, blocks, blockBytes_, reason, &trust, &met_, &again);
  Slot* slot = Held();
  if (slot == nullptr) slot = NextFree();
  if (slot == nullptr) return true;
  if (read && !again) rows.Finish();
  Row& end = slot->rows.emplace_back();
  end.unreadable = nullptr;
  end.at = kEnd;
  end.marks = (read ? 1u : 0u) | (again ? 2u : 0u);
  end.ends[0] = static_cast<std::uint32_t>(slot->copies.size());
  slot->copies += reason;
  end.ends[1] = static_cast<std::uint32_t>(slot->copies.size());
  (slot->copies += trust.rights.error) += '\0';
  for (const std::string& account : trust.rights.accounts) (slot->copies += account) += '\0';
  end.ends[2] = static_cast<std::uint32_t>(slot->copies.size());
  return !read && file.last;
}

void ReportReadAhead::Split::AddRow(std::size_t line, const ReportFields& fields) {
  Slot& slot = *ahead.Held();
  const auto block = reinterpret_cast<std::uintptr_t>(slot.bytes.get());
  const auto first = reinterpret_cast<std::uintptr_t>(fields[0].data());
  // Written in place: a row is built where it stays.
  Row& row = slot.rows.emplace_back();
  row.line = line;
  row.unreadable = nullptr;
  row.marks = 0;
  // In the block as the reader found it: one after another, each after
  // one comma or a comma and a '.
  std::size_t i = 0;
  if (first >= block && first - block <= slot.used) {
    std::uintptr_t end = first;
    for (; i < kReportColumnCount; ++i) {
      const auto start = reinterpret_cast<std::uintptr_t>(fields[i].data());
      if (i > 0 && start != end + 1) {
        if (start != end + 2) break;
        row.marks |= 1u << i;
      }
      end = start + fields[i].size();
      if (end - block > slot.used) break;
      row.ends[i] = static_cast<std::uint32_t>(end - first);
    }
  }
  if (i == kReportColumnCount) {
    row.at = static_cast<std::uint32_t>(first - block);
    return;
  }
  // Elsewhere, held by the reader only until its next row: copied, laid
  // out the same way.
  row.marks = 0;
  row.at = static_cast<std::uint32_t>(slot.copies.size()) | kCopied;
  for (i = 0; i < kReportColumnCount; ++i) {
    if (i > 0) slot.copies += ',';
    slot.copies.append(fields[i]);
    row.ends[i] = static_cast<std::uint32_t>(slot.copies.size() - (row.at & ~kCopied));
  }
}

void ReportReadAhead::Split::AddUnreadable(std::size_t line, const char* reason) {
  Row& row = ahead.Held()->rows.emplace_back();
  row.line = line;
  row.unreadable = reason;
}

inline ReportReadAhead::Slot* ReportReadAhead::Held() {
  return holding_ ? &slots_[producing_ % kSlots] : nullptr;
}

ReportReadAhead::Slot* ReportReadAhead::NextFree() {
  for (;;) {
    if (stop_.load()) return nullptr;
    if (producing_ - freed_.load() < kSlots) break;
    producerWaits_.store(true);
    if (producing_ - freed_.load() < kSlots || stop_.load()) {
      producerWaits_.store(false);
      continue;
    }
    services_.WaitForSingleObject(freedEvent_, win::INFINITE);
  }
  Slot& slot = slots_[producing_ % kSlots];
  slot.used = 0;
  slot.rows.clear();
  slot.copies.clear();
  holding_ = true;
  return &slot;
}

void ReportReadAhead::Publish() {
  holding_ = false;
  filled_.store(++producing_);
  if (threaded_) {
    Wake(readerWaits_, filledEvent_);
  } else {
    // No thread: the reader takes it at once.
    Take(slots_[freed_.load() % kSlots], *rows_, outcome_);
  }
}

inline ReportReadAhead::Slot* ReportReadAhead::NextFilled() {
  const std::size_t taking = freed_.load();
  for (;;) {
    if (taking < filled_.load()) return &slots_[taking % kSlots];
    // Ended with nothing more: only after a failure of the thread itself.
    if (finished_.load()) {
      if (taking < filled_.load()) continue;
      return nullptr;
    }
    readerWaits_.store(true);
    if (taking < filled_.load() || finished_.load()) {
      readerWaits_.store(false);
      continue;
    }
    services_.WaitForSingleObject(filledEvent_, win::INFINITE);
  }
}

inline void ReportReadAhead::Release() {
  row_ = 0;
  freed_.store(freed_.load() + 1);
  Wake(producerWaits_, freedEvent_);
}

inline void ReportReadAhead::Stop() {
  stop_.store(true);
  Wake(producerWaits_, freedEvent_);
}

// The other side said it waits (or is about to): signal it, once.
inline void ReportReadAhead::Wake(std::atomic<bool>& waiting, win::HANDLE event) {
  if (waiting.exchange(false)) services_.SetEvent(event);
}

namespace {
// The rights as the thread wrote them at a file's end.
void TakeRights(std::string_view written, FileRights& rights) {
  std::size_t end = written.find('\0');
  rights.error.assign(written.substr(0, end));
  rights.accounts.clear();
  while (end != std::string_view::npos && end + 1 < written.size()) {
    const std::size_t next = written.find('\0', end + 1);
    rights.accounts.emplace_back(written.substr(end + 1, next - end - 1));
    end = next;
  }
}
}  // namespace

// The rows of `slot` from where the reader is up to the next file's end;
// true at that end, with how the file's reading ended. The slot is let go
// once all of it is taken.
bool ReportReadAhead::Take(Slot& slot, ReportRows& rows, ReportReadOutcome& outcome) {
  ReportRowReader::Fields fields;
  bool end = false;
  while (!end && row_ < slot.rows.size()) {
    const Row& row = slot.rows[row_++];
    if (row.unreadable != nullptr) {
      rows.AddUnreadable(row.line, row.unreadable);
    } else if (row.at == kEnd) {
      end = true;
      outcome.read = (row.marks & 1u) != 0;
      outcome.again = (row.marks & 2u) != 0;
      outcome.reason.assign(slot.copies, row.ends[0], row.ends[1] - row.ends[0]);
      TakeRights(std::string_view(slot.copies).substr(row.ends[1], row.ends[2] - row.ends[1]),
                 outcome.rights);
    } else {
      const char* const base =
          row.at & kCopied ? slot.copies.data() + (row.at & ~kCopied) : slot.bytes.get() + row.at;
      std::size_t start = 0;
      for (std::size_t i = 0; i < kReportColumnCount; ++i) {
        start += row.marks >> i & 1u;
        fields[i] = std::string_view(base + start, row.ends[i] - start);
        start = row.ends[i] + 1u;
      }
      rows.AddRow(row.line, fields);
    }
  }
  if (row_ == slot.rows.size()) Release();
  return end;
}

ReportReadOutcome ReportReadAhead::ReadNext(ReportRows& rows) {
  if (next_ >= files_.size() || ended_) return UnreadReport("", kNotRead);
  const ReportToRead& file = files_[next_++];
  ReportReadOutcome outcome;
  if (!threaded_) {
    outcome = ReadReportRows(services_, file, names_, met_, rows, blockBytes_);
    if (!outcome.read && file.last) ended_ = true;
    return outcome;
  } else {
    // Up to the file's end, through as many slots as its blocks took.
    for (;;) {
      Slot* slot = NextFilled();
      if (slot == nullptr) {
        outcome.reason = kNotRead;
        break;
      }
      if (Take(*slot, rows, outcome)) break;
    }
  }
  if (outcome.read) return outcome;
  if (file.last) ended_ = true;
  return UnreadReport(*file.path, std::move(outcome.reason));
}

}  // namespace kestrum
