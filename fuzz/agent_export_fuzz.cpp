// An agent's export from arbitrary bytes: it never crashes, and read as any
// of the three forms it gives the same entries and outcome whatever blocks
// its bytes come in; a start tells its kind or that more would tell; every
// field handed on is UTF-8 and every time already in its final form; and
// JSON that nlohmann/json accepts as one value gives the entries that a
// plain reference over its whole document finds.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_encoding.h"
#include "summary/agent_export.h"
#include "summary/agent_time.h"
#include "summary/export_text.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

struct Event {
  std::size_t record;
  std::string device, output, state, time, unreadable;
  bool operator==(const Event& o) const {
    return record == o.record && device == o.device && output == o.output && state == o.state &&
           time == o.time && unreadable == o.unreadable;
  }
};

class Collect final : public kestrum::AgentRecords {
 public:
  void AddRecord(const kestrum::AgentRecord& r) override {
    events.push_back({r.record, std::string(r.device), std::string(r.output), std::string(r.state),
                      std::string(r.time), ""});
  }
  void AddUnreadable(std::size_t record, const char* reason) override {
    Require(reason != nullptr && *reason != '\0');
    events.push_back({record, "", "", "", "", reason});
  }
  std::vector<Event> events;
};

class Blocks final : public kestrum::ExportBytes {
 public:
  Blocks(std::string_view bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  bool Next(std::string_view& block) override {
    block = bytes_.substr(at_, size_);
    at_ += block.size();
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t size_, at_ = 0;
};

struct Reading {
  kestrum::ExportReadOutcome outcome;
  std::vector<Event> events;
};

Reading Read(kestrum::ExportKind kind, std::string_view bytes, std::size_t block) {
  Blocks blocks(bytes, block);
  Collect collect;
  Reading reading;
  reading.outcome = kestrum::ReadAgentExport(kind, blocks, collect);
  reading.events = std::move(collect.events);
  return reading;
}

std::string Lower(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

// Whether the document is one the reference can judge: no object repeats a
// key whatever its case (the reader takes the last, a document keeps one),
// and no nesting past the reader's bound.
class Judgeable final : public nlohmann::json_sax<nlohmann::json> {
 public:
  using Json = nlohmann::json;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(Json::number_integer_t) override { return true; }
  bool number_unsigned(Json::number_unsigned_t) override { return true; }
  bool number_float(Json::number_float_t, const std::string&) override { return true; }
  bool string(std::string&) override { return true; }
  bool binary(Json::binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    keys_.emplace_back();
    return keys_.size() + arrays_ <= kestrum::kExportMaxDepth;
  }
  bool key(std::string& name) override { return keys_.back().insert(Lower(name)).second; }
  bool end_object() override {
    keys_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    ++arrays_;
    return keys_.size() + arrays_ <= kestrum::kExportMaxDepth;
  }
  bool end_array() override {
    --arrays_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  std::vector<std::set<std::string>> keys_;
  std::size_t arrays_ = 0;
};

const nlohmann::json* Find(const nlohmann::json& object, const char* lower) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (Lower(it.key()) == lower) return &*it;
  }
  return nullptr;
}

// The entries of a whole document, or nothing when it is not an export;
// `judged` false when the reference cannot tell (a state written as a
// fraction keeps its text only in the reader).
std::optional<std::vector<Event>> Reference(const nlohmann::json& doc, bool& judged) {
  constexpr const char* kStates[] = {"unknown",     "success", "fail",
                                     "scriptError", "pending", "notApplicable"};
  judged = true;
  std::vector<const nlohmann::json*> entries;
  bool page = false;
  if (doc.is_array()) {
    for (const auto& element : doc) entries.push_back(&element);
    if (entries.empty()) return std::nullopt;
  } else if (doc.is_object()) {
    const nlohmann::json* value = Find(doc, "value");
    page = value && value->is_array();
    if (page) {
      for (const auto& element : *value) entries.push_back(&element);
    } else {
      entries.push_back(&doc);
    }
  } else {
    return std::nullopt;
  }
  std::vector<Event> events;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const nlohmann::json& entry = *entries[i];
    Event event{i + 1, "", "", "", "", ""};
    if (!entry.is_object()) {
      if (i == 0) return std::nullopt;
      event.unreadable = "is not an object";
      events.push_back(event);
      continue;
    }
    bool used = false, wrong = false;
    for (auto it = entry.begin(); it != entry.end(); ++it) {
      const std::string key = Lower(it.key());
      const nlohmann::json& v = *it;
      if (key == "preremediationdetectionscriptoutput" || key == "laststateupdatedatetime") {
        used = true;
        std::string& field = key[0] == 'p' ? event.output : event.time;
        if (v.is_string()) {
          field = key[0] == 'p' ? v.get<std::string>() : kestrum::AgentTime(v.get<std::string>());
        } else if (!v.is_null()) {
          wrong = true;
        }
      } else if (key == "detectionstate") {
        used = true;
        if (v.is_string()) {
          event.state = v.get<std::string>();
        } else if (v.is_number_unsigned()) {
          const auto n = v.get<std::uint64_t>();
          event.state = n < 6 ? kStates[n] : std::to_string(n);
        } else if (v.is_number_integer()) {
          event.state = std::to_string(v.get<std::int64_t>());
        } else if (v.is_number_float()) {
          judged = false;
        } else if (!v.is_null()) {
          wrong = true;
        }
      } else if (key == "manageddevice") {
        used = true;
        if (v.is_object()) {
          const nlohmann::json* name = Find(v, "devicename");
          if (name && name->is_string()) {
            event.device = name->get<std::string>();
          } else if (name && !name->is_null()) {
            wrong = true;
          }
        } else if (!v.is_null()) {
          wrong = true;
        }
      }
    }
    if (!used && i == 0) return std::nullopt;
    if (!used || wrong) {
      event = {i + 1, "", "", "", "", ""};
      event.unreadable =
          !used ? "holds no run state" : "holds a run state's field of the wrong type";
    }
    events.push_back(event);
  }
  return events;
}

void CheckAgainstReference(std::string_view bytes, const Reading& reading) {
  const std::string text = kestrum::ExportStartText(bytes, true);
  // nlohmann/json takes a NUL byte for the end of its input, where the
  // reader finds it no JSON.
  if (text.find('\0') != std::string::npos || !nlohmann::json::accept(text)) return;
  Judgeable judgeable;
  if (!nlohmann::json::sax_parse(text, &judgeable)) return;
  bool judged = true;
  const auto expected = Reference(nlohmann::json::parse(text), judged);
  if (!judged) return;
  if (!expected) {
    Require(reading.outcome.reason == kestrum::kNotAnAgentExport);
    return;
  }
  Require(reading.outcome.read);
  Require(reading.events == *expected);
}

// The heads the fuzzer starts from besides its seeds: none, Intune's
// header, Configuration Manager's with its #TYPE line.
constexpr const char* kHeads[] = {
    "",
    "DeviceName,PreRemediationDetectionScriptOutput,DetectionStatus,DetectionStatus_loc,"
    "ModifiedTime\r\n",
    "#TYPE System.Management.ManagementObject#root\\sms\\site_P01\\SMS_ScriptsExecutionStatus\r\n"
    "\"DeviceName\",\"ScriptOutput\",\"ScriptExitCode\",\"LastUpdateTime\"\r\n",
    "",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned control = data[0];
  std::string bytes =
      kHeads[control & 3] + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  // As Windows PowerShell's ">" would write the same text.
  if (control & 4) {
    std::string wide = "\xFF\xFE";
    for (const char16_t unit : kestrum::Utf8ToUtf16(bytes)) {
      wide += static_cast<char>(unit & 0xFF);
      wide += static_cast<char>(unit >> 8);
    }
    bytes = wide;
  }
  const std::size_t block = 1 + (control >> 3) % 32;

  const kestrum::ExportKind kind = kestrum::ClassifyExportStart(bytes, true);
  Require(kind != kestrum::ExportKind::TooShort);
  for (std::size_t cut = 0; cut <= bytes.size(); cut += cut < 64 ? 1 : bytes.size() / 2 + 1) {
    const kestrum::ExportKind start =
        kestrum::ClassifyExportStart(std::string_view(bytes).substr(0, cut), false);
    Require(start == kestrum::ExportKind::TooShort || start == kind || cut == bytes.size());
  }

  for (const kestrum::ExportKind form :
       {kestrum::ExportKind::GraphJson, kestrum::ExportKind::IntuneCsv,
        kestrum::ExportKind::ConfigMgrCsv}) {
    const Reading whole = Read(form, bytes, bytes.size() + 1);
    const Reading blocks = Read(form, bytes, block);
    Require(whole.outcome.read == blocks.outcome.read);
    Require(whole.outcome.reason == blocks.outcome.reason);
    Require(whole.events == blocks.events);
    Require(whole.outcome.read != !whole.outcome.reason.empty());
    std::size_t last = 0;
    for (const Event& event : whole.events) {
      // Entries in file order, JSON's numbered one by one.
      Require(event.record > last);
      Require(form != kestrum::ExportKind::GraphJson || event.record == last + 1);
      last = event.record;
      for (const std::string* field : {&event.device, &event.output, &event.state, &event.time}) {
        Require(kestrum::IsValidUtf8(*field));
      }
      Require(kestrum::AgentTime(event.time) == event.time);
    }
    if (form == kestrum::ExportKind::GraphJson) CheckAgainstReference(bytes, whole);
  }
  return 0;
}
