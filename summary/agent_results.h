// The devices' lines from the agents' exports, each device as the agent
// names it: its lines reduced as they come (its latest by its own time, its
// earliest cd-release, its latest cd-release and where that ended), so that
// a month of daily exports costs the memory of one. A line counts only for
// the device the agent says printed it; a device with no line of this
// program is not answered, never clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "summary/agent_export.h"
#include "report/agent_line.h"
#include "report/report_format.h"

namespace kestrum {

/// One device's lines over every export.
struct AgentDevice {
  /// As the agent first named it.
  std::string name;
  /// Whether a line of it counted; the rest holds nothing then but the
  /// agent's latest state.
  bool answered = false;
  /// Its latest line, by the line's own time.
  AgentLine latest;
  std::int64_t latestSeconds = INT64_MIN;
  /// Its earliest first cd-release over all its lines.
  std::string firstCdRelease;
  std::int64_t firstCdSeconds = INT64_MAX;
  /// Its latest last cd-release over all its lines, and the end as the line
  /// that knew most of it says.
  std::string lastCdRelease;
  std::int64_t lastCdSeconds = INT64_MIN;
  std::string endTime;
  Answer endAnswer = Answer::NotPerformed;
  std::string recordRead;
  std::size_t runs = 0;
  /// The export its latest line was in.
  std::string file;
  /// In the file being read: its line's hash, and whether two entries of
  /// its name gave different lines there.
  std::size_t lineHash = 0;
  bool twoLines = false;
  /// Without a line: the agent's latest state, its time, the export it is
  /// in and why no line counted.
  std::string state;
  std::string stateTime;
  std::string stateFile;
  std::string why;
};

/// Takes an export's entries; a file's count once EndFile says it was read
/// to its end, and DiscardFile takes back all of them.
class AgentResults final : public AgentRecords, public OtherFiles {
 public:
  /// `unreadable` takes the entries that cannot be read (an export's row
  /// that is not a device's, a line cut or of another device), in the file
  /// begun there too: the summary's tally.
  /// Lines of times after `latestTime` (seconds since 1970: the summary's
  /// own and a day) or before 2008 come from a wrong clock: they never pass
  /// a line of a time that can be trusted.
  explicit AgentResults(ReportRows& unreadable, std::int64_t latestTime = INT64_MAX)
      : unreadable_(unreadable), latestTime_(latestTime) {}

  void BeginFile(std::string_view path);
  void EndFile();
  void DiscardFile();
  void AddRecord(const AgentRecord& record) override;
  void AddUnreadable(std::size_t record, const char* reason) override;
  /// A file that is not a report: an agent's export, known by its content,
  /// its entries taken as the file's.
  Outcome Read(FileBytes& bytes) override;

  /// By ComputerKey.
  const std::map<std::string, AgentDevice>& Devices() const { return devices_; }
  /// Lets go of the devices, once the tally has them: the summary's lists
  /// are made in the memory they held.
  void Clear() { std::map<std::string, AgentDevice>().swap(devices_); }
  /// The entries of the files counted that gave a device's line or state.
  std::size_t Entries() const { return entries_; }

 private:
  void NotAnswered(const std::string& key, const AgentRecord& record, std::string why);
  std::map<std::string, AgentDevice> file_devices_;
  std::map<std::string, AgentDevice> devices_;
  std::string file_;
  std::size_t entries_ = 0, fileEntries_ = 0;
  ReportRows& unreadable_;
  std::int64_t latestTime_;
};

/// Merges `from` (a later file's, or a later line's) into `into`.
void MergeAgentDevice(AgentDevice& into, AgentDevice&& from);

}  // namespace kestrum
