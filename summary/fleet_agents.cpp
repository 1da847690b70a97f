// The agents' devices merged into the tally: apart from the rows' loop, which
// is built for speed, since this runs once a device.
#include "summary/fleet_tally.h"

#include "summary/utc_day.h"

namespace kestrum {

void FleetTally::AddAgentDevices(const std::map<std::string, AgentDevice>& devices,
                                 std::size_t entries) {
  // As one more file: the days' records of the files before stay as they are.
  BeginFile("");
  rows_ += entries;
  for (const auto& [key, device] : devices) {
    if (device.answered) {
      AddAgentDevice(key, device);
    } else if (!index_.Contains(key)) {
      notAnswered_.emplace_back(key, NotAnswered{device.name, device.state, device.stateTime,
                                                 device.stateFile, device.why});
    }
  }
  EndFile();
}

void FleetTally::AddAgentDevice(const std::string& key, const AgentDevice& device) {
  bool added = false;
  const std::uint32_t number = index_.FindOrAdd(key, added);
  if (added) computers_.emplace_back();
  Computer& computer = computers_[number];
  computer.file = fileNumber_;
  const AgentLine& line = device.latest;
  if (computer.runs < device.runs) computer.runs = device.runs;
  if (!line.history.empty()) {
    FileRights history;
    history.error = "the history on " + device.name + " is not proven: " + line.history;
    AddRights(device.file + " (" + device.name + "'s line)", std::move(history));
  }

  // A computer's day by day moves only forwards; a new one's history from
  // its line comes first.
  bool first = added;
  Answer previous = computer.latest;
  const auto countDay = [&](std::int64_t seconds, Answer answer, bool always) {
    const bool trusted =
        seconds >= kEarliestTrustedTime && seconds <= latestTime_ && seconds >= computer.time;
    if (!trusted && !always) return;
    if (trusted) {
      computer.time = seconds;
      computer.day = DayOf(seconds);
    }
    computer.dayRecord = days_.Count(computer.day, first, previous, answer, computer.dayRecord);
    first = false;
    previous = answer;
  };

  // Its earliest cd-release over every source.
  if (!device.firstCdRelease.empty()) {
    if (!computer.everCd ||
        (computer.sinceSeconds && device.firstCdSeconds < *computer.sinceSeconds)) {
      computer.row.since = device.firstCdRelease;
      computer.sinceSeconds = device.firstCdSeconds;
    }
    computer.everCd = true;
    computer.everInstalled = true;
    if (added) countDay(device.firstCdSeconds, Answer::CdRelease, false);
  }
  // Its latest cd-release, and where that ended as the line knew it.
  if (!device.lastCdRelease.empty() &&
      (!computer.lastCdSeconds || device.lastCdSeconds > *computer.lastCdSeconds)) {
    computer.lastCdTime = device.lastCdRelease;
    computer.lastCdSeconds = device.lastCdSeconds;
    computer.end = {device.endTime, device.endAnswer, device.recordRead};
    computer.ending = !device.recordRead.empty() ? Computer::Ending::Known
                      : !device.endTime.empty()  ? Computer::Ending::AwaitingRecord
                                                 : Computer::Ending::AwaitingRow;
    if (added && !device.endTime.empty()) {
      if (const std::optional<std::int64_t> end = times_.Parse(device.endTime)) {
        countDay(*end, device.endAnswer, false);
      }
    }
  }
  // Its latest answer: the line's, unless the reports had a later one.
  const bool later = added || (device.latestSeconds >= kEarliestTrustedTime &&
                               device.latestSeconds <= latestTime_ &&
                               device.latestSeconds > computer.time);
  if (!later) return;
  computer.latest = line.answer;
  computer.row.time = line.time;
  computer.row.layoutFile = line.layoutFile;
  computer.row.matchedLine = line.matchedLine;
  computer.row.error = line.error;
  if (line.answer == Answer::CdRelease || line.answer == Answer::OtherRelease) {
    computer.everInstalled = true;
    computer.goneSince.clear();
  } else if (line.answer == Answer::NoInstallationRecord) {
    if (!line.recordGoneSince.empty()) {
      computer.everInstalled = true;
      if (computer.goneSince.empty()) computer.goneSince = line.recordGoneSince;
    } else if (computer.everInstalled && computer.goneSince.empty()) {
      computer.goneSince = line.time;
    }
  }
  // The reports' last cd-release row may be later than any the line knew:
  // then this answer is the first after it.
  if (line.answer != Answer::CdRelease && computer.lastCdSeconds &&
      device.latestSeconds > *computer.lastCdSeconds) {
    if (computer.ending == Computer::Ending::AwaitingRow) {
      computer.end = {line.time, line.answer, ""};
      computer.ending = Computer::Ending::AwaitingRecord;
    }
    if (computer.ending == Computer::Ending::AwaitingRecord &&
        line.answer == Answer::OtherRelease) {
      computer.end.recordRead = line.time;
      computer.ending = Computer::Ending::Known;
    }
  }
  countDay(device.latestSeconds, line.answer, true);
}

}  // namespace kestrum
