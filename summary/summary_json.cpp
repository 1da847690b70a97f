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

}  // namespace

std::string FormatSummaryJson(const FleetSummary& summary) {
  std::string out;
  Append(out, {"{\"tool\":\"kestrum\",\"version\":", JsonString(summary.version),
               ",\"time\":", JsonString(summary.time), ",\"report\":", JsonString(summary.report),
               ",\"rows\":", std::to_string(summary.rows),
               ",\"unreadableRows\":", std::to_string(summary.unreadableRows),
               ",\"computers\":", std::to_string(summary.computers), ",\"counts\":{"});
  for (std::size_t i = 0; i < summary.counts.size(); ++i) {
    Append(out, {i ? ",\"" : "\"", AnswerName(static_cast<Answer>(i)),
                 "\":", std::to_string(summary.counts[i])});
  }
  out += '}';
  Array(out, "impacted", summary.impacted, [&](const ComputerAnswer& row) {
    Append(out, {"{\"computer\":", JsonString(row.computer), ",\"time\":", JsonString(row.time),
                 ",\"layoutFile\":", JsonString(row.layoutFile),
                 ",\"matchedLine\":", JsonString(row.matchedLine), "}"});
  });
  Array(out, "impactedEarlier", summary.impactedEarlier, [&](const EarlierImpact& row) {
    Append(out, {"{\"computer\":", JsonString(row.computer), ",\"time\":", JsonString(row.time),
                 ",\"answer\":\"", AnswerName(row.latest), "\"}"});
  });
  Array(out, "notPerformed", summary.notPerformed, [&](const ComputerAnswer& row) {
    Append(out, {"{\"computer\":", JsonString(row.computer), ",\"time\":", JsonString(row.time),
                 ",\"error\":", JsonString(row.error), "}"});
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
    Append(out,
           {"{\"line\":", std::to_string(row.line), ",\"reason\":", JsonString(row.reason), "}"});
  });
  Append(out, {",\"exitCode\":", std::to_string(summary.exitCode), "}"});
  return out;
}

}  // namespace kestrum
