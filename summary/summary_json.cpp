#include "summary/summary_json.h"

#include "console/append.h"
#include "console/json_string.h"

namespace kestrum {

namespace {

// ,"key":[item,item,...] with each item appended by `format`.
template <class Items, class Format>
void Array(std::string& out, const char* key, const Items& items, Format format) {
  Append(out, {",\"", key, "\":["});
  const char* separator = "";
  for (const auto& item : items) {
    out += separator;
    format(item);
    separator = ",";
  }
  out += ']';
}

// ,"counts":{"cd-release":N,...}
void AnswerCounts(std::string& out, const std::array<std::size_t, 4>& counts) {
  out += ",\"counts\":{";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    Append(out, {i ? ",\"" : "\"", AnswerName(static_cast<Answer>(i)),
                 "\":", std::to_string(counts[i])});
  }
  out += '}';
}

}  // namespace

std::string FormatSummaryJson(const FleetSummary& summary) {
  std::string out;
  Append(out, {"{\"tool\":\"kestrum\",\"version\":", JsonString(summary.version),
               ",\"time\":", JsonString(summary.time), ",\"report\":", JsonString(summary.report),
               ",\"reports\":", std::to_string(summary.reports),
               ",\"rows\":", std::to_string(summary.rows),
               ",\"unreadableRows\":", std::to_string(summary.unreadableRows),
               ",\"computers\":", std::to_string(summary.computers)});
  AnswerCounts(out, summary.counts);
  Array(out, "impacted", summary.impacted, [&](const ComputerAnswer& row) {
    Append(out,
           {"{\"computer\":", JsonString(row.computer), ",\"time\":", JsonString(row.time),
            ",\"since\":", JsonString(row.since), ",\"layoutFile\":", JsonString(row.layoutFile),
            ",\"matchedLine\":", JsonString(row.matchedLine), "}"});
  });
  Array(out, "impactedEarlier", summary.impactedEarlier, [&](const EarlierImpact& row) {
    Append(out, {"{\"computer\":", JsonString(row.computer), ",\"time\":", JsonString(row.time),
                 ",\"since\":", JsonString(row.since), ",\"answer\":\"", AnswerName(row.latest),
                 "\",\"end\":{\"time\":", JsonString(row.end.time), ",\"answer\":\"",
                 AnswerName(row.end.answer), "\",\"recordRead\":",
                 row.end.recordRead.empty() ? "null" : JsonString(row.end.recordRead), "}}"});
  });
  Array(out, "notPerformed", summary.notPerformed, [&](const ComputerAnswer& row) {
    Append(out, {"{\"computer\":", JsonString(row.computer), ",\"time\":", JsonString(row.time),
                 ",\"error\":", JsonString(row.error), "}"});
  });
  Array(out, "recordGone", summary.recordGone, [&](const RecordGone& row) {
    Append(out,
           {"{\"computer\":", JsonString(row.computer), ",\"since\":", JsonString(row.since), "}"});
  });
  Array(out, "notAnswered", summary.notAnswered, [&](const NotAnswered& row) {
    Append(out, {"{\"computer\":", JsonString(row.computer), ",\"state\":", JsonString(row.state),
                 ",\"time\":", JsonString(row.time), ",\"file\":", JsonString(row.file),
                 ",\"reason\":", JsonString(row.reason), "}"});
  });
  for (const auto& [key, names] :
       {std::pair{"missing", &summary.missing}, std::pair{"unexpected", &summary.unexpected}}) {
    if (*names) {
      Array(out, key, **names, [&](const std::string& name) { out += JsonString(name); });
    } else {
      Append(out, {",\"", key, "\":null"});
    }
  }
  Array(out, "unreadable", summary.unreadable, [&](const UnreadableRow& row) {
    Append(out, {"{\"file\":", JsonString(row.file), ",\"line\":", std::to_string(row.line),
                 ",\"reason\":", JsonString(row.reason), "}"});
  });
  Array(out, "unreadableFiles", summary.unreadableFiles, [&](const UnreadableFile& file) {
    Append(out,
           {"{\"path\":", JsonString(file.path), ",\"reason\":", JsonString(file.reason), "}"});
  });
  Array(out, "rights", summary.rights, [&](const RightsWarning& file) {
    Append(out, {"{\"path\":", JsonString(file.path)});
    Array(out, "accounts", file.accounts,
          [&](const std::string& account) { out += JsonString(account); });
    Append(out, {",\"error\":", file.error.empty() ? "null" : JsonString(file.error), "}"});
  });
  Array(out, "cdReleaseNotCounted", summary.cdReleaseNotCounted,
        [&](const CdReleaseNotCounted& row) {
          Append(out,
                 {"{\"computer\":", JsonString(row.computer), ",\"since\":", JsonString(row.since),
                  ",\"time\":", JsonString(row.time), ",\"file\":", JsonString(row.file),
                  ",\"reason\":", JsonString(row.reason), "}"});
        });
  Array(out, "days", summary.days, [&](const DayCount& day) {
    Append(out, {"{\"date\":\"", day.date, "\",\"computers\":", std::to_string(day.computers)});
    AnswerCounts(out, day.counts);
    out += '}';
  });
  Append(out, {",\"exitCode\":", std::to_string(summary.exitCode), "}"});
  return out;
}

}  // namespace kestrum
