#include "summary/agent_csv.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "summary/agent_time.h"
#include "summary/export_csv.h"
#include "summary/script_output.h"

namespace kestrum {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool SameName(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char ch = name[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != lower[i]) return false;
  }
  return true;
}

// The first column of that name, or kNone.
std::size_t Column(const std::vector<std::string_view>& names, std::string_view lower) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (SameName(names[i], lower)) return i;
  }
  return kNone;
}

ExportKind HeaderKind(const std::vector<std::string_view>& names) {
  if (Column(names, "devicename") == kNone) return ExportKind::NotAnExport;
  if (Column(names, "preremediationdetectionscriptoutput") != kNone) return ExportKind::IntuneCsv;
  if (Column(names, "scriptoutput") != kNone) return ExportKind::ConfigMgrCsv;
  return ExportKind::NotAnExport;
}

struct Columns {
  std::size_t count = 0;
  std::size_t device = kNone, output = kNone, time = kNone, exitCode = kNone;
  // Intune's, in the order they are preferred: the text before the code.
  std::size_t states[4] = {kNone, kNone, kNone, kNone};
};

Columns FindColumns(const std::vector<std::string_view>& names, ExportKind kind) {
  Columns columns;
  columns.count = names.size();
  columns.device = Column(names, "devicename");
  if (kind == ExportKind::IntuneCsv) {
    columns.output = Column(names, "preremediationdetectionscriptoutput");
    columns.time = Column(names, "modifiedtime");
    columns.states[0] = Column(names, "detectionstatus_loc");
    columns.states[1] = Column(names, "detectionscriptstatus_loc");
    columns.states[2] = Column(names, "detectionscriptstatus");
    columns.states[3] = Column(names, "detectionstatus");
  } else {
    columns.output = Column(names, "scriptoutput");
    columns.time = Column(names, "lastupdatetime");
    columns.exitCode = Column(names, "scriptexitcode");
  }
  return columns;
}

// UTF-8 throughout; ASCII, which most fields are, checked a word at a time.
bool IsUtf8(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
  return at == text.size() || IsValidUtf8(text.substr(at));
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

class FirstRow final : public CsvRowSink {
 public:
  bool Row(std::size_t, const std::vector<std::string_view>& fields, bool) override {
    kind = HeaderKind(fields);
    return false;
  }
  ExportKind kind = ExportKind::NotAnExport;
};

class AgentCsvRows final : public CsvRowSink {
 public:
  AgentCsvRows(ExportKind kind, AgentRecords& records) : kind_(kind), records_(records) {}

  bool Row(std::size_t line, const std::vector<std::string_view>& fields, bool whole) override {
    if (!header_) {
      if (line == 1 && !fields.empty() && fields[0].substr(0, 5) == "#TYPE") return true;
      header_ = true;
      if (HeaderKind(fields) != kind_) {
        notAnExport_ = true;
        return false;
      }
      columns_ = FindColumns(fields, kind_);
      return true;
    }
    if (!whole) {
      records_.AddUnreadable(line, "last line cut short");
    } else if (fields.size() != columns_.count) {
      records_.AddUnreadable(line, "wrong number of fields");
    } else {
      Deliver(line, fields);
    }
    return true;
  }

  bool header() const { return header_; }
  bool notAnExport() const { return notAnExport_; }

 private:
  void Deliver(std::size_t line, const std::vector<std::string_view>& fields) {
    const auto field = [&](std::size_t column) {
      return column == kNone ? std::string_view() : fields[column];
    };
    std::string_view state;
    if (kind_ == ExportKind::IntuneCsv) {
      for (const std::size_t column : columns_.states) {
        state = field(column);
        if (!state.empty()) break;
      }
    } else {
      state = Trimmed(field(columns_.exitCode));
    }
    const std::string_view device = field(columns_.device), output = field(columns_.output),
                           time = field(columns_.time);
    if (!IsUtf8(device) || !IsUtf8(output) || !IsUtf8(state) || !IsUtf8(time)) {
      records_.AddUnreadable(line, "invalid UTF-8");
      return;
    }
    AgentRecord record;
    record.device = device;
    record.record = line;
    if (kind_ == ExportKind::IntuneCsv) {
      record.output = output;
      record.state = state;
    } else {
      output_ = ScriptOutputText(output);
      record.output = output_;
      if (!state.empty()) {
        state_.assign("exit ").append(state.data(), state.size());
        record.state = state_;
      }
    }
    if (!time.empty()) {
      time_ = AgentTime(time);
      record.time = time_;
    }
    records_.AddRecord(record);
  }

  ExportKind kind_;
  AgentRecords& records_;
  bool header_ = false;
  bool notAnExport_ = false;
  Columns columns_;
  std::string output_, state_, time_;
};

}  // namespace

ExportKind CsvHeaderKind(std::string_view headerLine) {
  FirstRow first;
  CsvReader reader(first);
  if (reader.Feed(headerLine)) reader.Finish();
  return first.kind;
}

ExportReadOutcome ReadAgentCsv(ExportKind kind, ExportText& text, AgentRecords& records) {
  ExportReadOutcome outcome;
  AgentCsvRows rows(kind, records);
  CsvReader reader(rows);
  const auto failed = [&] {
    outcome.reason = rows.notAnExport() ? kNotAnAgentExport : reader.reason();
    return outcome;
  };
  for (std::string_view part;;) {
    if (!text.Next(part)) {
      outcome.reason = "could not be read to its end.";
      return outcome;
    }
    if (part.empty()) break;
    if (!reader.Feed(part)) return failed();
  }
  if (!reader.Finish()) return failed();
  if (!rows.header()) {
    outcome.reason = kNotAnAgentExport;
    return outcome;
  }
  outcome.read = true;
  return outcome;
}

}  // namespace kestrum
