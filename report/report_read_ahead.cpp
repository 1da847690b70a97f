#include "report/report_read_ahead.h"

#include <algorithm>
#include <utility>

namespace kestrum {

namespace {

ReportReadOutcome NotRead(const std::string& path) {
  ReportReadOutcome outcome;
  outcome.reason = "could not be read: the program ran out of memory.";
  outcome.message = "the report '" + path + "' " + outcome.reason;
  return outcome;
}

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
    if (!slot->bytes) slot->bytes.reset(new char[ahead_.blockBytes_]);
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

ReportReadAhead::ReportReadAhead(ConsoleServices& services, std::vector<ReportToRead> files,
                                 std::size_t blockBytes, bool threaded)
    : services_(services),
      files_(std::move(files)),
      blockBytes_(std::max(blockBytes, kReportStartBytes)) {
  if (!threaded || files_.empty()) return;
  filledEvent_ = services_.CreateEventW(win::FALSE, win::FALSE);
  freedEvent_ = services_.CreateEventW(win::FALSE, win::FALSE);
  // Last: the thread may run at once.
  if (filledEvent_ != nullptr && freedEvent_ != nullptr) thread_ = services_.CreateThread(Run, this);
  if (thread_ == nullptr) {
    // Read on this thread alone.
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
    ahead.Produce();
  } catch (...) {
    // Out of memory: the reader learns it from the files left unread.
  }
  ahead.finished_.store(true);
  ahead.Wake(ahead.readerWaits_, ahead.filledEvent_);
}

void ReportReadAhead::Produce() {
  for (const ReportToRead& file : files_) {
    ReportRowReader rows(
        [this](std::size_t line, const ReportRowReader::Fields& fields) { AddRow(line, fields); },
        [this](std::size_t line, const char* reason) { AddUnreadable(line, reason); });
    Producer blocks(*this, rows);
    ReportReadOutcome outcome = ReadReportBlocks(services_, *file.path, blocks, blockBytes_);
    Slot* slot = Held();
    if (slot == nullptr) slot = NextFree();
    if (slot == nullptr) return;
    if (outcome.read) rows.Finish();
    const bool stops = !outcome.read && file.last;
    slot->ends.push_back({slot->rows.size(), slot->unreadable.size(), std::move(outcome)});
    if (stops) break;
  }
  if (holding_) Publish();
}

void ReportReadAhead::AddRow(std::size_t line, const ReportRowReader::Fields& fields) {
  Slot& slot = *Held();
  const auto block = reinterpret_cast<std::uintptr_t>(slot.bytes.get());
  const auto first = reinterpret_cast<std::uintptr_t>(fields[0].data());
  // Written in place: a row is built where it stays.
  Row& row = slot.rows.emplace_back();
  row.line = line;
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

void ReportReadAhead::AddUnreadable(std::size_t line, const char* reason) {
  Slot& slot = *Held();
  slot.unreadable.push_back({slot.rows.size(), line, reason});
}

ReportReadAhead::Slot* ReportReadAhead::Held() {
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
  slot.unreadable.clear();
  slot.copies.clear();
  slot.ends.clear();
  holding_ = true;
  return &slot;
}

void ReportReadAhead::Publish() {
  holding_ = false;
  filled_.store(++producing_);
  Wake(readerWaits_, filledEvent_);
}

ReportReadAhead::Slot* ReportReadAhead::NextFilled() {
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

void ReportReadAhead::Release() {
  row_ = unreadable_ = end_ = 0;
  freed_.store(freed_.load() + 1);
  Wake(producerWaits_, freedEvent_);
}

void ReportReadAhead::Stop() {
  stop_.store(true);
  Wake(producerWaits_, freedEvent_);
}

// The other side said it waits (or is about to): signal it, once.
void ReportReadAhead::Wake(std::atomic<bool>& waiting, win::HANDLE event) {
  if (waiting.exchange(false)) services_.SetEvent(event);
}

// The rows of `slot` from where the reader is up to the limits, each
// unreadable one in its place among them.
void ReportReadAhead::Deliver(const Slot& slot, std::size_t rowLimit, std::size_t unreadableLimit,
                              const ReportRowReader::RowHandler& onRow,
                              const ReportRowReader::UnreadableHandler& onUnreadable) {
  ReportRowReader::Fields fields;
  while (row_ < rowLimit || unreadable_ < unreadableLimit) {
    if (unreadable_ < unreadableLimit && slot.unreadable[unreadable_].row <= row_) {
      const Unreadable& bad = slot.unreadable[unreadable_++];
      onUnreadable(bad.line, bad.reason);
      continue;
    }
    const Row& row = slot.rows[row_++];
    const char* const base = row.at & kCopied ? slot.copies.data() + (row.at & ~kCopied)
                                              : slot.bytes.get() + row.at;
    std::size_t start = 0;
    for (std::size_t i = 0; i < kReportColumnCount; ++i) {
      start += row.marks >> i & 1u;
      fields[i] = std::string_view(base + start, row.ends[i] - start);
      start = row.ends[i] + 1u;
    }
    onRow(row.line, fields);
  }
}

ReportReadOutcome ReportReadAhead::ReadNext(
    const ReportRowReader::RowHandler& onRow,
    const ReportRowReader::UnreadableHandler& onUnreadable) {
  if (next_ >= files_.size() || ended_) return NotRead(files_.empty() ? "" : *files_.back().path);
  const ReportToRead& file = files_[next_++];
  ReportReadOutcome outcome;
  if (thread_ == nullptr) {
    ReportRowReader rows(onRow, onUnreadable);
    outcome = ReadReport(services_, *file.path, rows, blockBytes_);
  } else {
    // Up to the file's end, through as many slots as its blocks took.
    for (;;) {
      Slot* slot = NextFilled();
      if (slot == nullptr) return NotRead(*file.path);
      if (end_ < slot->ends.size()) {
        FileEnd& end = slot->ends[end_++];
        Deliver(*slot, end.rows, end.unreadable, onRow, onUnreadable);
        outcome = std::move(end.outcome);
        if (row_ == slot->rows.size() && unreadable_ == slot->unreadable.size() &&
            end_ == slot->ends.size()) {
          Release();
        }
        break;
      }
      Deliver(*slot, slot->rows.size(), slot->unreadable.size(), onRow, onUnreadable);
      Release();
    }
  }
  if (!outcome.read && file.last) ended_ = true;
  return outcome;
}

}  // namespace kestrum
