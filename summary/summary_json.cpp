#include "summary/summary_json.h"

#include "cli/json_output.h"

namespace kestrum {

namespace {

constexpr Answer kAnswers[] = {Answer::CdRelease, Answer::OtherRelease,
                               Answer::NoInstallationRecord, Answer::NotPerformed};

// [item, item, ...] with each item made by `format`.
template <class Items, class Format>
std::string Array(const Items& items, Format format) {
  std::string out = "[";
  for (const auto& item : items) {
    if (out.size() > 1) out += ',';
    out += format(item);
  }
  return out + "]";
}

std::string Names(const std::optional<std::vector<std::string>>& names) {
  if (!names) return "null";
  return Array(*names, [](const std::string& name) { return JsonString(name); });
}

}  // namespace

std::string FormatSummaryJson(const FleetSummary& summary) {
  std::string counts = "{";
  for (const Answer answer : kAnswers) {
    if (counts.size() > 1) counts += ',';
    counts += JsonString(AnswerName(answer)) + ":" +
              std::to_string(summary.counts[static_cast<std::size_t>(answer)]);
  }
  counts += "}";
  const auto impacted = [](const ComputerAnswer& row) {
    return "{\"computer\":" + JsonString(row.computer) + ",\"time\":" + JsonString(row.time) +
           ",\"layoutFile\":" + JsonString(row.layoutFile) +
           ",\"matchedLine\":" + JsonString(row.matchedLine) + "}";
  };
  const auto earlier = [](const EarlierImpact& row) {
    return "{\"computer\":" + JsonString(row.computer) + ",\"time\":" + JsonString(row.time) +
           ",\"answer\":" + JsonString(AnswerName(row.latest)) + "}";
  };
  const auto notPerformed = [](const ComputerAnswer& row) {
    return "{\"computer\":" + JsonString(row.computer) + ",\"time\":" + JsonString(row.time) +
           ",\"error\":" + JsonString(row.error) + "}";
  };
  const auto unreadable = [](const UnreadableRow& row) {
    return "{\"line\":" + std::to_string(row.line) + ",\"reason\":" + JsonString(row.reason) + "}";
  };
  return "{\"tool\":\"kestrum\""
         ",\"version\":" + JsonString(summary.version) +
         ",\"time\":" + JsonString(summary.time) +
         ",\"report\":" + JsonString(summary.report) +
         ",\"rows\":" + std::to_string(summary.rows) +
         ",\"unreadableRows\":" + std::to_string(summary.unreadableRows) +
         ",\"computers\":" + std::to_string(summary.computers) +
         ",\"counts\":" + counts +
         ",\"impacted\":" + Array(summary.impacted, impacted) +
         ",\"impactedEarlier\":" + Array(summary.impactedEarlier, earlier) +
         ",\"notPerformed\":" + Array(summary.notPerformed, notPerformed) +
         ",\"missing\":" + Names(summary.missing) +
         ",\"unexpected\":" + Names(summary.unexpected) +
         ",\"unreadable\":" + Array(summary.unreadable, unreadable) +
         ",\"exitCode\":" + std::to_string(summary.exitCode) + "}";
}

}  // namespace kestrum
