#include "summary/agent_results.h"

#include <functional>
#include <utility>

#include "console/computer_names.h"
#include "summary/utc_day.h"

namespace kestrum {

namespace {

// Text from an export, kept or shown: whole if short, else its start, at a
// character's boundary. It is data: the outputs escape it.
std::string Cut(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  std::size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + kAgentLineCutMark;
}

std::string Named(std::string_view name) { return Cut(name, 64); }

// No computer's name is longer (a DNS name's whole length).
constexpr std::size_t kMostNameBytes = 255;

// How much a line knows of where its last cd-release ended: the record read
// after it (2), a row after it at all (1), nothing (0).
int EndKnown(const std::string& endTime, const std::string& recordRead) {
  return recordRead.empty() ? (endTime.empty() ? 0 : 1) : 2;
}

}  // namespace

void MergeAgentDevice(AgentDevice& into, AgentDevice&& from) {
  if (into.name.empty()) into.name = from.name;
  if (!from.answered) {
    if (!into.answered) {
      into.state = std::move(from.state);
      into.stateTime = std::move(from.stateTime);
      into.stateFile = std::move(from.stateFile);
      into.why = std::move(from.why);
    }
    return;
  }
  if (!into.answered || from.latestSeconds >= into.latestSeconds) {
    into.latest = std::move(from.latest);
    into.latestSeconds = from.latestSeconds;
    into.file = std::move(from.file);
    into.lineHash = from.lineHash;
  }
  into.answered = true;
  if (!from.firstCdRelease.empty() && from.firstCdSeconds < into.firstCdSeconds) {
    into.firstCdRelease = std::move(from.firstCdRelease);
    into.firstCdSeconds = from.firstCdSeconds;
  }
  if (!from.lastCdRelease.empty() &&
      (from.lastCdSeconds > into.lastCdSeconds ||
       (from.lastCdSeconds == into.lastCdSeconds &&
        EndKnown(from.endTime, from.recordRead) > EndKnown(into.endTime, into.recordRead)))) {
    into.lastCdRelease = std::move(from.lastCdRelease);
    into.lastCdSeconds = from.lastCdSeconds;
    into.endTime = std::move(from.endTime);
    into.endAnswer = from.endAnswer;
    into.recordRead = std::move(from.recordRead);
  }
  if (from.runs > into.runs) into.runs = from.runs;
}

void AgentResults::BeginFile(std::string_view path) {
  file_.assign(path.data(), path.size());
  file_devices_.clear();
  fileEntries_ = 0;
}

void AgentResults::EndFile() {
  for (auto& [key, device] : file_devices_) MergeAgentDevice(devices_[key], std::move(device));
  file_devices_.clear();
  entries_ += fileEntries_;
  fileEntries_ = 0;
}

void AgentResults::DiscardFile() {
  file_devices_.clear();
  fileEntries_ = 0;
}

void AgentResults::AddUnreadable(std::size_t record, const char* reason) {
  unreadable_.AddUnreadable(record, reason);
}

void AgentResults::NotAnswered(const std::string& key, const AgentRecord& record,
                               std::string why) {
  AgentDevice device;
  device.name.assign(record.device);
  device.state = Cut(record.state, 128);
  device.stateTime = Cut(record.time, 128);
  device.stateFile = file_;
  device.why = std::move(why);
  AgentDevice& kept = file_devices_[key];
  // Two lines of one name in this file have made it not answered here.
  if (kept.twoLines) return;
  MergeAgentDevice(kept, std::move(device));
}

namespace {

// The file's first bytes, read until they tell what it is, then handed on
// again from the first.
class Replayed final : public ExportBytes {
 public:
  explicit Replayed(ExportBytes& bytes) : bytes_(bytes) {}

  ExportKind Classify() {
    // No export's header line is longer.
    constexpr std::size_t kMostStart = 1 << 20;
    for (;;) {
      const ExportKind kind = ClassifyExportStart(head_, ended_);
      if (kind != ExportKind::TooShort || ended_ || head_.size() >= kMostStart) return kind;
      std::string_view block;
      if (!bytes_.Next(block)) return ExportKind::NotAnExport;
      ended_ = block.empty();
      head_.append(block);
    }
  }

  bool Next(std::string_view& block) override {
    if (!replayed_) {
      replayed_ = true;
      if (!head_.empty()) {
        block = head_;
        return true;
      }
    }
    head_.clear();
    if (ended_) {
      block = {};
      return true;
    }
    return bytes_.Next(block);
  }

 private:
  ExportBytes& bytes_;
  std::string head_;
  bool ended_ = false;
  bool replayed_ = false;
};

}  // namespace

OtherFiles::Outcome AgentResults::Read(FileBytes& bytes) {
  Replayed replayed(bytes);
  const ExportKind kind = replayed.Classify();
  Outcome outcome;
  if (kind == ExportKind::NotAnExport || kind == ExportKind::TooShort) return outcome;
  outcome.known = true;
  ExportReadOutcome read = ReadAgentExport(kind, replayed, *this);
  outcome.read = read.read;
  outcome.reason = std::move(read.reason);
  return outcome;
}

void AgentResults::AddRecord(const AgentRecord& record) {
  const std::string key = ComputerKey(record.device);
  if (key.empty() || record.device.size() > kMostNameBytes) {
    return AddUnreadable(record.record, "the export names no device");
  }
  const std::string_view text = LastOutputLine(record.output);
  AgentLineRead read = ReadAgentLine(text);
  switch (read.kind) {
    case AgentLineRead::Kind::NotOurs:
      // An entry read, as a row is, though it answers nothing.
      ++fileEntries_;
      return NotAnswered(key, record, "no line of this program");
    case AgentLineRead::Kind::Cut:
    case AgentLineRead::Kind::Newer:
    case AgentLineRead::Kind::Broken: {
      const std::string reason = "device " + Named(record.device) + "'s line " + read.reason;
      AddUnreadable(record.record, reason.c_str());
      return NotAnswered(key, record, "its line could not be read");
    }
    case AgentLineRead::Kind::Line:
      break;
  }
  AgentLine& line = read.line;
  // The agent knows which device ran the script; the line only says.
  if (ComputerKey(line.computer) != key) {
    const std::string reason =
        "device " + Named(record.device) + " printed " + Named(line.computer) + "'s line";
    AddUnreadable(record.record, reason.c_str());
    return NotAnswered(key, record, "its line names another computer");
  }
  const std::optional<std::int64_t> time = ParseUtcTime(line.time);
  if (!time) {
    const std::string reason = "device " + Named(record.device) + "'s line has no time";
    AddUnreadable(record.record, reason.c_str());
    return NotAnswered(key, record, "its line could not be read");
  }
  // A device's name is the device's own to give: two entries of one name
  // that say different things are two devices, or one and an impostor, and
  // neither speaks for that name from this file. The same line twice is one
  // device listed twice, as exports do.
  const std::size_t hash = std::hash<std::string_view>{}(text);
  if (const auto found = file_devices_.find(key); found != file_devices_.end()) {
    AgentDevice& kept = found->second;
    if (kept.answered && kept.lineHash == hash) {
      ++fileEntries_;
      return;
    }
    if (kept.answered || kept.twoLines) {
      const std::string reason =
          "two entries for device " + Named(record.device) + " with different lines";
      AddUnreadable(record.record, reason.c_str());
      if (kept.twoLines) return;
      AgentDevice none;
      none.name = std::move(kept.name);
      none.state = Cut(record.state, 128);
      none.stateTime = Cut(record.time, 128);
      none.stateFile = file_;
      none.why = "two entries of its name with different lines";
      none.twoLines = true;
      kept = std::move(none);
      return;
    }
  }
  AgentDevice device;
  device.name.assign(record.device);
  device.answered = true;
  device.lineHash = hash;
  // A wrong clock's line counts, but never passes one of a trusted time.
  device.latestSeconds =
      *time >= kEarliestTrustedTime && *time <= latestTime_ ? *time : INT64_MIN + 1;
  device.file = file_;
  device.runs = line.runs;
  // A history time that cannot be read still says the CD release was
  // there: it counts, as early as can be and as late as the line itself.
  if (!line.firstCdRelease.empty()) {
    device.firstCdSeconds = ParseUtcTime(line.firstCdRelease).value_or(INT64_MIN);
    device.firstCdRelease = line.firstCdRelease;
  }
  if (!line.lastCdRelease.empty()) {
    device.lastCdSeconds = ParseUtcTime(line.lastCdRelease).value_or(device.latestSeconds);
    device.lastCdRelease = line.lastCdRelease;
    device.endTime = line.endTime;
    device.endAnswer = line.endAnswer;
    device.recordRead = line.recordRead;
  }
  if (line.answer == Answer::CdRelease && device.firstCdRelease.empty()) {
    device.firstCdRelease = line.time;
    device.firstCdSeconds = *time;
  }
  if (line.answer == Answer::CdRelease && device.lastCdSeconds < device.latestSeconds) {
    device.lastCdRelease = line.time;
    device.lastCdSeconds = device.latestSeconds;
    device.endTime.clear();
    device.recordRead.clear();
  }
  device.latest = std::move(line);
  ++fileEntries_;
  MergeAgentDevice(file_devices_[key], std::move(device));
}

}  // namespace kestrum
