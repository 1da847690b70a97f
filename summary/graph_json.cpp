#include "summary/graph_json.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "summary/agent_time.h"
#include "summary/json_input.h"

namespace kestrum {

namespace {

bool SameKey(std::string_view key, std::string_view name) {
  if (key.size() != name.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char ch = key[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != name[i]) return false;
  }
  return true;
}

// What the value after a key is for.
enum class Target { None, Device, Output, State, Time, ManagedDevice, Value };

Target EntryKey(std::string_view key) {
  if (SameKey(key, "preremediationdetectionscriptoutput")) return Target::Output;
  if (SameKey(key, "detectionstate")) return Target::State;
  if (SameKey(key, "laststateupdatedatetime")) return Target::Time;
  if (SameKey(key, "manageddevice")) return Target::ManagedDevice;
  return Target::None;
}

// detectionState's names in the order of their numbers.
constexpr const char* kDetectionStates[] = {"unknown",     "success", "fail",
                                            "scriptError", "pending", "notApplicable"};

enum class Kind { Null, String, Number, Other };

// Follows the parser's events through the nesting that matters: the
// top-level array, object or page, each entry, and its managedDevice;
// everything else is only counted in and out.
class GraphHandler final : public JsonHandler {
 public:
  GraphHandler(JsonInput& input, AgentRecords& records) : input_(input), records_(records) {}

  bool null() override { return Scalar(Kind::Null, {}); }
  bool boolean(bool) override { return Scalar(Kind::Other, {}); }
  // A state ConvertTo-Json wrote as a number is named as the enumeration
  // names it.
  bool number(std::string_view text) override {
    if (pending_ == Target::State && text.size() == 1 && text[0] >= '0' &&
        static_cast<std::size_t>(text[0] - '0') < std::size(kDetectionStates)) {
      return Scalar(Kind::Number, kDetectionStates[text[0] - '0']);
    }
    return Scalar(Kind::Number, text);
  }
  bool string(std::string& text) override { return Scalar(Kind::String, text); }

  bool start_object() override {
    const Target target = Take();
    const bool element = IsElementPlace();
    if (!Enter()) return false;
    if (depth_ == 1) return BeginTop(false);
    if (element) {
      BeginEntry();
      entryDepth_ = depth_;
    } else if (target == Target::ManagedDevice) {
      managedDepth_ = depth_;
      entry_.used = true;
    } else if (target != Target::None && target != Target::Value) {
      entry_.used = true;
      entry_.wrongKind = true;
    }
    return true;
  }

  bool key(std::string& name) override {
    pending_ = Target::None;
    if (depth_ == 1 && top_ == Top::Object && SameKey(name, "value")) {
      pending_ = Target::Value;
    } else if (depth_ == entryDepth_ && !(depth_ == 1 && page_)) {
      pending_ = EntryKey(name);
    } else if (depth_ == managedDepth_ && SameKey(name, "devicename")) {
      pending_ = Target::Device;
    }
    return true;
  }

  bool end_object() override {
    if (depth_ == managedDepth_) {
      managedDepth_ = 0;
    } else if (depth_ == entryDepth_ && depth_ > 1) {
      if (!FinishEntry(entryNumber_)) return false;
      entryDepth_ = top_ == Top::Object ? 1 : 0;
    } else if (depth_ == 1) {
      if (!EndTop()) return false;
    }
    --depth_;
    return true;
  }

  bool start_array() override {
    const Target target = Take();
    const bool element = IsElementPlace();
    if (!Enter()) return false;
    if (depth_ == 1) return BeginTop(true);
    if (element) return NotAnObject();
    if (target == Target::Value && depth_ == 2) {
      valueDepth_ = 2;
      page_ = true;
    } else if (target != Target::None && target != Target::Value) {
      entry_.used = true;
      entry_.wrongKind = true;
    }
    return true;
  }

  bool end_array() override {
    if (depth_ == valueDepth_) valueDepth_ = 0;
    const bool top = depth_ == 1;
    --depth_;
    return !top || EndTop();
  }

  bool parse_error() override {
    if (reason_.empty()) reason_ = InputReason("is not valid JSON");
    return false;
  }

  /// Another top-level value follows: only a page after pages.
  bool MayFollow() const { return top_ == Top::None && pages_; }
  std::string& reason() { return reason_; }
  std::string InputReason(const char* what) const {
    switch (input_.stop()) {
      case JsonInput::Stop::TooLong:
        return "has a value longer than any agent keeps (1 MiB), on line " + Line() + ".";
      case JsonInput::Stop::ReadFailed:
        return "could not be read to its end.";
      case JsonInput::Stop::None:
        break;
    }
    return std::string(what) + " on line " + Line() + ".";
  }

 private:
  enum class Top { None, Array, Object };
  struct Entry {
    std::string device, output, state, time;
    bool used = false;       // holds one of the keys read
    bool wrongKind = false;  // one of them of a kind that is none of its
  };

  std::string Line() const { return std::to_string(input_.Line()); }
  std::string SecondValue() const {
    return "holds a second JSON value that is not a page of run states, on line " + Line() + ".";
  }

  Target Take() {
    const Target target = pending_;
    pending_ = Target::None;
    return target;
  }

  // Whether a value here is an entry: an element of the top-level array or
  // of a page's value.
  bool IsElementPlace() const {
    return (top_ == Top::Array && depth_ == 1) || (valueDepth_ != 0 && depth_ == valueDepth_);
  }

  bool Enter() {
    if (++depth_ <= kExportMaxDepth) return true;
    reason_ =
        "nests deeper than " + std::to_string(kExportMaxDepth) + " levels, on line " + Line() + ".";
    return false;
  }

  bool Stop(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }

  bool BeginTop(bool array) {
    if (tops_++ > 0 && array) return Stop(SecondValue());
    top_ = array ? Top::Array : Top::Object;
    page_ = false;
    if (!array) {
      entry_ = Entry();
      entryDepth_ = 1;
    }
    return true;
  }

  bool EndTop() {
    const Top top = top_;
    top_ = Top::None;
    entryDepth_ = 0;
    if (top == Top::Object && page_) {
      pages_ = true;
      return true;
    }
    if (tops_ > 1) return Stop(SecondValue());
    if (top == Top::Object) return FinishEntry(++entryNumber_);
    // An array: its first element decided, unless it had none.
    return judged_ || Stop(kNotAnAgentExport);
  }

  void BeginEntry() {
    ++entryNumber_;
    entry_ = Entry();
  }

  bool NotAnObject() {
    ++entryNumber_;
    if (!judged_) return Stop(kNotAnAgentExport);
    records_.AddUnreadable(entryNumber_, "is not an object");
    // Its insides are skipped as any value's are: no entry is open.
    return true;
  }

  bool FinishEntry(std::size_t number) {
    if (!judged_) {
      if (!entry_.used) return Stop(kNotAnAgentExport);
      judged_ = true;
    }
    if (!entry_.used) {
      records_.AddUnreadable(number, "holds no run state");
    } else if (entry_.wrongKind) {
      records_.AddUnreadable(number, "holds a run state's field of the wrong type");
    } else {
      AgentRecord record;
      record.device = entry_.device;
      record.output = entry_.output;
      record.state = entry_.state;
      record.time = entry_.time;
      record.record = number;
      records_.AddRecord(record);
    }
    return true;
  }

  bool Scalar(Kind kind, std::string_view text) {
    const Target target = Take();
    if (depth_ == 0) return Stop(tops_ > 0 ? SecondValue() : kNotAnAgentExport);
    if (IsElementPlace()) return NotAnObject();
    std::string* field = nullptr;
    switch (target) {
      case Target::None:
      case Target::Value:
        return true;
      case Target::ManagedDevice:
        // A device gone from Intune: none named.
        entry_.used = true;
        if (kind != Kind::Null) entry_.wrongKind = true;
        return true;
      case Target::Device:
        field = &entry_.device;
        break;
      case Target::Output:
        field = &entry_.output;
        break;
      case Target::State:
        field = &entry_.state;
        break;
      case Target::Time:
        field = &entry_.time;
        break;
    }
    entry_.used = true;
    if (kind == Kind::Null) {
      field->clear();
    } else if (kind == Kind::String || (kind == Kind::Number && target == Target::State)) {
      *field = target == Target::Time ? AgentTime(text) : std::string(text);
    } else {
      entry_.wrongKind = true;
    }
    return true;
  }

  JsonInput& input_;
  AgentRecords& records_;
  std::string reason_;
  std::size_t depth_ = 0;
  Top top_ = Top::None;
  std::size_t tops_ = 0;  // top-level values begun
  bool page_ = false;     // the top-level object holds a value array
  bool pages_ = false;    // the values so far were pages
  bool judged_ = false;   // an entry showed this to be an agent's export
  std::size_t entryDepth_ = 0;
  std::size_t managedDepth_ = 0;
  std::size_t valueDepth_ = 0;
  std::size_t entryNumber_ = 0;
  Target pending_ = Target::None;
  Entry entry_;
};

}  // namespace

ExportReadOutcome ReadGraphJson(ExportText& text, AgentRecords& records) {
  ExportReadOutcome outcome;
  JsonInput input(text);
  GraphHandler handler(input, records);
  for (bool first = true;; first = false) {
    if (!input.SkipBlanks()) {
      if (input.stop() != JsonInput::Stop::None) {
        outcome.reason = handler.InputReason("");
        return outcome;
      }
      if (first) {
        outcome.reason = kNotAnAgentExport;
        return outcome;
      }
      break;
    }
    if (!first && !handler.MayFollow()) {
      input.Get();  // the byte that should not be there, for its line
      outcome.reason = handler.InputReason("is not valid JSON");
      return outcome;
    }
    if (!ParseJsonValue(input, handler, false)) {
      outcome.reason = std::move(handler.reason());
      return outcome;
    }
  }
  outcome.read = true;
  return outcome;
}

}  // namespace kestrum
