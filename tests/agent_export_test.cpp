// The agents' exports read back: each form as its tool writes it gives the
// same devices, whatever blocks its bytes come in and wherever it is cut;
// hostile strings are handed on as they are; the bounds end the reading.
#include "summary/agent_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "summary/agent_time.h"
#include "summary/script_output.h"
#include "tests/agent_export_forms.h"

namespace kestrum::testing::agent_export_test {
namespace {

using namespace std::string_literals;

// What the reader handed on: a record, or an unreadable entry's reason.
struct Event {
  std::size_t record = 0;
  std::string device, output, state, time;
  std::string unreadable;
  bool operator==(const Event& other) const {
    return record == other.record && device == other.device && output == other.output &&
           state == other.state && time == other.time && unreadable == other.unreadable;
  }
};

std::string Shown(const std::string& text) {
  std::string shown;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown += ch;
    }
  }
  return shown;
}

void PrintTo(const Event& event, std::ostream* out) {
  *out << event.record << ": ";
  if (!event.unreadable.empty()) {
    *out << "unreadable, " << event.unreadable;
    return;
  }
  *out << "[" << Shown(event.device) << "] [" << Shown(event.output) << "] [" << event.state
       << "] [" << event.time << "]";
}

class Collect final : public AgentRecords {
 public:
  void AddRecord(const AgentRecord& record) override {
    events.push_back({record.record, std::string(record.device), std::string(record.output),
                      std::string(record.state), std::string(record.time), ""});
  }
  void AddUnreadable(std::size_t record, const char* reason) override {
    Event event;
    event.record = record;
    event.unreadable = reason;
    events.push_back(event);
  }
  std::vector<Event> events;
};

// The file in blocks of one size; it fails after `failAfter` blocks if set.
class Blocks final : public ExportBytes {
 public:
  Blocks(std::string_view bytes, std::size_t size, std::optional<std::size_t> failAfter)
      : bytes_(bytes), size_(size), failAfter_(failAfter) {}
  bool Next(std::string_view& block) override {
    if (failAfter_ && given_++ == *failAfter_) return false;
    block = bytes_.substr(at_, size_);
    at_ += block.size();
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
  std::optional<std::size_t> failAfter_;
  std::size_t given_ = 0;
};

struct Reading {
  ExportKind kind = ExportKind::NotAnExport;
  ExportReadOutcome outcome;
  std::vector<Event> events;
};

Reading Read(std::string_view bytes, std::size_t block = 0,
             std::optional<std::size_t> failAfter = std::nullopt) {
  Reading reading;
  reading.kind =
      ClassifyExportStart(bytes.substr(0, kExportStartBytes), bytes.size() <= kExportStartBytes);
  Blocks blocks(bytes, block ? block : bytes.size() + 1, failAfter);
  Collect collect;
  reading.outcome = ReadAgentExport(reading.kind, blocks, collect);
  reading.events = collect.events;
  return reading;
}

// The devices, with what a careless reader gets wrong: quotes, commas, line
// breaks, a formula, markup, NUL, non-ASCII beyond the BMP, none at all.
const std::vector<FixtureDevice> kDevices = {
    {"PC-0001",
     "kestrum-agent-line,1,PC-0001,2026-12-17T09:00:00Z,1.9.0,cd-release,1,3,"
     "2026-12-01T08:00:00Z,2026-12-17T09:00:00Z,,,,,C:\\Program Files\\Varnelle\\layout.txt,"
     "\"CD1 2008, Release 1\",,,end",
     "fail", "2026-12-17T09:00:00Z", "1"},
    {"Z\xC3\xBCrich-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9D\x84\x9E", "say \"hi\", then go", "success",
     "2026-12-16T23:59:59Z", "0"},
    {"=cmd|' /C calc'!A0", "<script>alert('x')</script> & more", "scriptError",
     "2026-01-01T00:00:00Z", "-1"},
    {"PC\twith tab", "line one\r\nline two\nline three", "pending", "2026-12-17T09:00:01Z", "2"},
    {"PC-NUL", "before\0after"s, "notApplicable", "2026-12-17T09:00:02Z", "0"},
    {"", "", "unknown", "", ""},
};

enum class StateOf { Graph, Intune, ConfigMgr };

std::vector<Event> Expected(const std::vector<FixtureDevice>& devices,
                            const RenderedExport& rendered, StateOf stateOf) {
  std::vector<Event> events;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const FixtureDevice& d = devices[i];
    std::string state = d.state;
    if (stateOf == StateOf::Intune) state = IntuneStatusText(d.state);
    if (stateOf == StateOf::ConfigMgr) state = d.exitCode.empty() ? "" : "exit " + d.exitCode;
    events.push_back({rendered.records[i], d.name, d.output, state, d.time, ""});
  }
  return events;
}

struct Form {
  const char* name;
  ExportKind kind;
  StateOf stateOf;
  RenderedExport (*render)(const std::vector<FixtureDevice>&);
  bool single = false;  // one device only
};

RenderedExport Json(const std::vector<FixtureDevice>& d, JsonFlavour flavour, bool numeric = false,
                    bool single = false, std::size_t perPage = 2) {
  JsonOptions options;
  options.flavour = flavour;
  options.numericState = numeric;
  options.single = single;
  options.perPage = perPage;
  return GraphJsonExport(d, options);
}

RenderedExport Intune(const std::vector<FixtureDevice>& d, bool localized, bool reordered,
                      bool alwaysQuote, bool mark, bool utf16) {
  IntuneCsvOptions options;
  options.localized = localized;
  options.reordered = reordered;
  options.alwaysQuote = alwaysQuote;
  options.mark = mark;
  options.utf16 = utf16;
  return IntuneCsvExport(d, options);
}

RenderedExport ConfigMgr(const std::vector<FixtureDevice>& d, bool typeLine, bool asArray,
                         bool mark) {
  ConfigMgrCsvOptions options;
  options.typeLine = typeLine;
  options.outputAsArray = asArray;
  options.mark = mark;
  return ConfigMgrCsvExport(d, options);
}

const Form kForms[] = {
    {"PowerShell 5.1, UTF-16", ExportKind::GraphJson, StateOf::Graph,
     [](const auto& d) { return Json(d, JsonFlavour::Ps51); }},
    {"PowerShell 5.1, UTF-16 BE", ExportKind::GraphJson, StateOf::Graph,
     [](const auto& d) {
       RenderedExport rendered = Json(d, JsonFlavour::Ps51);
       for (std::size_t i = 0; i + 1 < rendered.bytes.size(); i += 2) {
         std::swap(rendered.bytes[i], rendered.bytes[i + 1]);
       }
       return rendered;
     }},
    {"PowerShell 5.1, states as numbers", ExportKind::GraphJson, StateOf::Graph,
     [](const auto& d) { return Json(d, JsonFlavour::Ps51, true); }},
    {"PowerShell 5.1, one device", ExportKind::GraphJson, StateOf::Graph,
     [](const auto& d) { return Json(d, JsonFlavour::Ps51, false, true); }, true},
    {"PowerShell 7, UTF-8", ExportKind::GraphJson, StateOf::Graph,
     [](const auto& d) { return Json(d, JsonFlavour::Ps7); }},
    {"PowerShell 7, one device", ExportKind::GraphJson, StateOf::Graph,
     [](const auto& d) { return Json(d, JsonFlavour::Ps7, false, true); }, true},
    {"REST pages of two", ExportKind::GraphJson, StateOf::Graph,
     [](const auto& d) { return Json(d, JsonFlavour::Rest); }},
    {"REST, one page", ExportKind::GraphJson, StateOf::Graph,
     [](const auto& d) { return Json(d, JsonFlavour::Rest, false, false, 100); }},
    {"Intune CSV, _loc columns", ExportKind::IntuneCsv, StateOf::Intune,
     [](const auto& d) { return Intune(d, true, false, true, false, false); }},
    {"Intune CSV, texts in place", ExportKind::IntuneCsv, StateOf::Intune,
     [](const auto& d) { return Intune(d, false, false, true, false, false); }},
    {"Intune CSV, reordered, quoted where needed, mark", ExportKind::IntuneCsv, StateOf::Intune,
     [](const auto& d) { return Intune(d, true, true, false, true, false); }},
    {"Intune CSV, UTF-16", ExportKind::IntuneCsv, StateOf::Intune,
     [](const auto& d) { return Intune(d, true, false, true, false, true); }},
    {"ConfigMgr, #TYPE, output a string", ExportKind::ConfigMgrCsv, StateOf::ConfigMgr,
     [](const auto& d) { return ConfigMgr(d, true, false, true); }},
    {"ConfigMgr, no #TYPE, output an array", ExportKind::ConfigMgrCsv, StateOf::ConfigMgr,
     [](const auto& d) { return ConfigMgr(d, false, true, false); }},
    {"ConfigMgr, #TYPE, output an array", ExportKind::ConfigMgrCsv, StateOf::ConfigMgr,
     [](const auto& d) { return ConfigMgr(d, true, true, true); }},
};

std::vector<FixtureDevice> DevicesOf(const Form& form, std::size_t count) {
  return std::vector<FixtureDevice>(kDevices.begin(), kDevices.begin() + (form.single ? 1 : count));
}

TEST(AgentExportTest, EveryFormGivesTheSameDevicesWhateverTheBlocks) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const auto devices = DevicesOf(form, kDevices.size());
    const RenderedExport rendered = form.render(devices);
    const std::vector<Event> expected = Expected(devices, rendered, form.stateOf);
    for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                    std::size_t{5}, std::size_t{64}, std::size_t{1000}}) {
      SCOPED_TRACE(block);
      const Reading reading = Read(rendered.bytes, block);
      EXPECT_EQ(reading.kind, form.kind);
      EXPECT_TRUE(reading.outcome.read) << reading.outcome.reason;
      EXPECT_EQ(reading.events, expected);
    }
  }
}

TEST(AgentExportTest, BlocksOfEverySizeGiveTheSameRecords) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    // One device with non-ASCII beyond the BMP, escapes and line breaks to
    // be split.
    const FixtureDevice device = {kDevices[1].name, "say \"hi\",\r\nthen <go>", "pending",
                                  kDevices[1].time, "2"};
    const RenderedExport rendered = form.render({device});
    const Reading whole = Read(rendered.bytes);
    ASSERT_TRUE(whole.outcome.read) << whole.outcome.reason;
    for (std::size_t block = 1; block <= rendered.bytes.size(); ++block) {
      const Reading reading = Read(rendered.bytes, block);
      ASSERT_TRUE(reading.outcome.read) << block << ": " << reading.outcome.reason;
      ASSERT_EQ(reading.events, whole.events) << block;
    }
  }
}

TEST(AgentExportTest, CutAtEveryByteReadsWhatItHoldsOrSaysWhy) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const std::vector<FixtureDevice> devices = {kDevices[2], kDevices[4]};
    const RenderedExport rendered = form.render(form.single ? std::vector{kDevices[2]} : devices);
    const Reading whole = Read(rendered.bytes);
    ASSERT_TRUE(whole.outcome.read);
    for (std::size_t size = 0; size < rendered.bytes.size(); ++size) {
      const std::string_view cut = std::string_view(rendered.bytes).substr(0, size);
      // A start tells its kind, or that more would tell.
      const ExportKind start = ClassifyExportStart(cut, false);
      ASSERT_TRUE(start == ExportKind::TooShort || start == form.kind) << size;
      const Reading reading = Read(cut, 7);
      ASSERT_NE(reading.kind, ExportKind::TooShort);
      if (reading.kind == ExportKind::NotAnExport) continue;
      ASSERT_TRUE(reading.outcome.read || !reading.outcome.reason.empty()) << size;
      // What is handed on is what the whole file holds: a cut entry is
      // unreadable or ends the reading, never a shorter record.
      for (const Event& event : reading.events) {
        if (!event.unreadable.empty()) continue;
        const auto same = std::find_if(whole.events.begin(), whole.events.end(),
                                       [&](const Event& e) { return e.record == event.record; });
        ASSERT_NE(same, whole.events.end()) << size;
        ASSERT_EQ(event, *same) << size;
      }
    }
  }
}

TEST(AgentExportTest, ClassifiesByContentAndWaitsForAWholeHeader) {
  const std::string longLine(kExportStartBytes, 'x');
  struct Case {
    const char* name;
    std::string start;
    bool wholeFile;
    ExportKind kind;
  };
  const Case cases[] = {
      {"empty, more to come", "", false, ExportKind::TooShort},
      {"empty file", "", true, ExportKind::NotAnExport},
      {"blanks then an array", " \r\n\t[", false, ExportKind::GraphJson},
      {"an object after the UTF-8 mark", "\xEF\xBB\xBF{", false, ExportKind::GraphJson},
      {"the mark's first byte", "\xEF", false, ExportKind::TooShort},
      {"UTF-16 mark only", "\xFF\xFE", false, ExportKind::TooShort},
      {"UTF-16 mark, whole file", "\xFF\xFE", true, ExportKind::NotAnExport},
      {"UTF-16 array", "\xFF\xFE[\0"s, false, ExportKind::GraphJson},
      {"UTF-16 BE object", "\xFE\xFF\0{"s, false, ExportKind::GraphJson},
      {"Intune header", "DeviceName,PreRemediationDetectionScriptOutput\r\n", false,
       ExportKind::IntuneCsv},
      {"Intune header, quoted, any case, no line end in a whole file",
       "\"UPN\",\"devicename\",\"PREREMEDIATIONDETECTIONSCRIPTOUTPUT\"", true,
       ExportKind::IntuneCsv},
      {"Intune header not yet ended", "DeviceName,PreRemediationDetectionScriptOutput", false,
       ExportKind::TooShort},
      {"ConfigMgr header after #TYPE",
       "#TYPE "
       "System.Management.ManagementObject#root\\sms\\site_P01\\SMS_ScriptsExecutionStatus\r\n"
       "\"DeviceName\",\"ScriptOutput\"\r\n",
       false, ExportKind::ConfigMgrCsv},
      {"#TYPE line alone", "#TYPE Selected.X\r\n", false, ExportKind::TooShort},
      {"ConfigMgr header, LF", "DeviceName,ScriptExitCode,ScriptOutput\n", false,
       ExportKind::ConfigMgrCsv},
      {"ConfigMgr header in UTF-16", Utf16LeWithMark("DeviceName,ScriptOutput\r\n"), false,
       ExportKind::ConfigMgrCsv},
      {"the program's own report", "computer,time,version,answer,impacted\r\n", false,
       ExportKind::NotAnExport},
      {"DeviceName without an output column", "DeviceName,UPN\r\n", false, ExportKind::NotAnExport},
      {"a header with broken quoting", "\"DeviceName\"x,ScriptOutput\r\n", false,
       ExportKind::NotAnExport},
      {"a first line longer than any header", longLine, false, ExportKind::NotAnExport},
      {"a first line shorter, still going", longLine.substr(1), false, ExportKind::TooShort},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyExportStart(c.start, c.wholeFile), c.kind) << c.name;
  }
}

// A run state's JSON with what a test puts in its fields.
std::string RunState(const std::string& fields) {
  return "{\"managedDevice\":{\"deviceName\":\"PC\"}," + fields + "}";
}

TEST(AgentExportTest, JsonShapesAndTheirOutcomes) {
  const std::string fail = "\"detectionState\":\"fail\"";
  struct Case {
    const char* name;
    std::string json;
    std::vector<Event> events;
    std::string reason;  // empty: read
  };
  const Case cases[] = {
      {"an empty array", "[]", {}, kNotAnAgentExport},
      {"an array of numbers", "[1,2]", {}, kNotAnAgentExport},
      {"objects without run states", "[{\"name\":\"x\",\"value\":[1]}]", {}, kNotAnAgentExport},
      {"an object without run state or value", "{\"computer\":\"PC\"}", {}, kNotAnAgentExport},
      {"a page whose first entry is no run state",
       "{\"value\":[{\"id\":\"1\"}]}",
       {},
       kNotAnAgentExport},
      {"an empty page", "{\"@odata.context\":\"x\",\"value\":[]}", {}, ""},
      {"keys in any case; null output and time",
       "[{\"MANAGEDDEVICE\":{\"DEVICENAME\":\"PC\"},\"DetectionSTATE\":\"fail\","
       "\"preremediationdetectionscriptoutput\":null,\"LastStateUpdateDateTime\":null}]",
       {{1, "PC", "", "fail", "", ""}},
       ""},
      {"states by number, one past them as given",
       "[" + RunState("\"detectionState\":0") + "," + RunState("\"detectionState\":5") + "," +
           RunState("\"detectionState\":6") + "," + RunState("\"detectionState\":-1") + "," +
           RunState("\"detectionState\":2.0") + "]",
       {{1, "PC", "", "unknown", "", ""},
        {2, "PC", "", "notApplicable", "", ""},
        {3, "PC", "", "6", "", ""},
        {4, "PC", "", "-1", "", ""},
        {5, "PC", "", "2.0", "", ""}},
       ""},
      {"later entries that are not run states",
       "[" + RunState(fail) + ",7,[" + RunState(fail) + "],{\"id\":1}," + RunState(fail) + "]",
       {{1, "PC", "", "fail", "", ""},
        {2, "", "", "", "", "is not an object"},
        {3, "", "", "", "", "is not an object"},
        {4, "", "", "", "", "holds no run state"},
        {5, "PC", "", "fail", "", ""}},
       ""},
      {"fields of the wrong type",
       "[" + RunState(fail) + "," + RunState("\"detectionState\":true") + "," +
           RunState("\"preRemediationDetectionScriptOutput\":{\"a\":1}") + "," +
           "{\"managedDevice\":\"Microsoft.Graph.Beta.PowerShell.Models."
           "MicrosoftGraphManagedDevice\"," +
           fail + "}," + RunState("\"lastStateUpdateDateTime\":[]") + "]",
       {{1, "PC", "", "fail", "", ""},
        {2, "", "", "", "", "holds a run state's field of the wrong type"},
        {3, "", "", "", "", "holds a run state's field of the wrong type"},
        {4, "", "", "", "", "holds a run state's field of the wrong type"},
        {5, "", "", "", "", "holds a run state's field of the wrong type"}},
       ""},
      {"a repeated key: the last one",
       "[{\"detectionState\":\"fail\",\"DetectionState\":\"success\"}]",
       {{1, "", "", "success", "", ""}},
       ""},
      {"pages one after another, numbered on",
       "{\"value\":[" + RunState(fail) + "]," + "\"@odata.nextLink\":\"n\"}\r\n{\"value\":[" +
           RunState(fail) + "," + RunState(fail) + "]}\n",
       {{1, "PC", "", "fail", "", ""},
        {2, "PC", "", "fail", "", ""},
        {3, "PC", "", "fail", "", ""}},
       ""},
      {"a page's own run-state keys are not an entry",
       "{" + fail + ",\"value\":[" + RunState("\"detectionState\":\"success\"") + "]}",
       {{1, "PC", "", "success", "", ""}},
       ""},
      {"a page, then an array",
       "{\"value\":[" + RunState(fail) + "]}\n[" + RunState(fail) + "]",
       {{1, "PC", "", "fail", "", ""}},
       "holds a second JSON value that is not a page of run states, on line 2."},
      {"a page, then an object that is none",
       "{\"value\":[" + RunState(fail) + "]}\n\n" + RunState(fail),
       {{1, "PC", "", "fail", "", ""}},
       "holds a second JSON value that is not a page of run states, on line 3."},
      {"an array, then more",
       "[" + RunState(fail) + "]\r\n\r\n{}",
       {{1, "PC", "", "fail", "", ""}},
       "is not valid JSON on line 3."},
      {"a single object, then more",
       RunState(fail) + "\n x",
       {{1, "PC", "", "fail", "", ""}},
       "is not valid JSON on line 2."},
      {"cut short",
       "[\n" + RunState(fail) + ",\n{\"detectionState\":\"fa",
       {{1, "PC", "", "fail", "", ""}},
       "is not valid JSON on line 3."},
      {"not JSON after the bracket", "[\n\n}", {}, "is not valid JSON on line 3."},
      {"invalid UTF-8 in a string",
       "[\n" + RunState("\"detectionState\":\"f\xC3(\""),
       {},
       "is not valid JSON on line 2."},
      {"a lone surrogate escaped",
       "[" + RunState("\"detectionState\":\"\\ud800\"") + "]",
       {},
       "is not valid JSON on line 1."},
      {"a raw control character in a string",
       "[" + RunState("\"detectionState\":\"a\tb\"") + "]",
       {},
       "is not valid JSON on line 1."},
      {"a top-level string", "\"x\"", {}, kNotAnAgentExport},
      {"only blanks", " \r\n", {}, kNotAnAgentExport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Blocks blocks(c.json, 3, std::nullopt);
    Collect collect;
    const ExportReadOutcome outcome = ReadAgentExport(ExportKind::GraphJson, blocks, collect);
    EXPECT_EQ(outcome.read, c.reason.empty());
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(collect.events, c.events);
  }
}

TEST(AgentExportTest, Utf16SurrogatesAloneBecomeReplacementCharacters) {
  // The output's three U+FFFD placeholders become a lone high surrogate, a
  // lone low one, and a high one just before the closing quote.
  const std::string json =
      "[{\"detectionState\":\"fail\",\"preRemediationDetectionScriptOutput\":\"a\xEF\xBF\xBD"
      "b\xEF\xBF\xBD\xF0\x9D\x84\x9E\xEF\xBF\xBD\"}]";
  std::u16string units = Utf8ToUtf16(json);
  const char16_t lone[] = {0xD800, 0xDC00, 0xDBFF};
  std::size_t next = 0;
  for (char16_t& unit : units) {
    if (unit == 0xFFFD) unit = lone[next++];
  }
  ASSERT_EQ(next, 3u);
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    const Reading reading = Read(bytes, block);
    ASSERT_TRUE(reading.outcome.read) << reading.outcome.reason;
    ASSERT_EQ(reading.events.size(), 1u);
    EXPECT_EQ(reading.events[0].output,
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xF0\x9D\x84\x9E\xEF\xBF\xBD");
  }
  // A last odd byte is a character that could not be read, and not JSON.
  const Reading odd = Read(bytes + "x");
  EXPECT_EQ(odd.outcome.reason, "is not valid JSON on line 1.");
}

TEST(AgentExportTest, ValuesAndNestingAreBounded) {
  const std::size_t max = kExportMaxValueBytes;
  const auto output = [](const std::string& value) {
    return "[{\"detectionState\":\"fail\",\n\"preRemediationDetectionScriptOutput\":\"" + value +
           "\"}]";
  };
  const auto skipped = [](const std::string& value) {
    return "[{\"detectionState\":\"fail\",\n\"remediationScriptError\":" + value + "}]";
  };
  const auto nested = [](std::size_t levels) {
    // The array and the entry are two levels; the rest inside a skipped key.
    return "[{\"detectionState\":\"fail\",\"additionalProperties\":" +
           std::string(levels - 2, '[') + std::string(levels - 2, ']') + "}]";
  };
  const std::string tooLong = "has a value longer than any agent keeps (1 MiB), on line 2.";
  const std::string row = "\"PC\",\"";
  const auto csv = [&](std::size_t rowBytes) {
    return "DeviceName,ScriptOutput\r\n" + row + std::string(rowBytes - row.size() - 1, 'a') +
           "\"\r\nnext,row\r\n";
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::string reason;  // empty: read
  };
  const Case cases[] = {
      {"an output of the bound", output(std::string(max, 'a')), ""},
      {"an output one past it", output(std::string(max + 1, 'a')), tooLong},
      {"escapes counted as written", output(std::string(max - 1, 'a') + "\\n"), tooLong},
      {"a skipped string past it", skipped("\"" + std::string(max + 1, 'a') + "\""), tooLong},
      {"a number past it", skipped("0." + std::string(max - 1, '0')), tooLong},
      {"a number of the bound", skipped("0." + std::string(max - 2, '0')), ""},
      {"64 levels", nested(64), ""},
      {"65 levels", nested(65), "nests deeper than 64 levels, on line 1."},
      {"a row of the bound", csv(max), ""},
      {"a row one past it", csv(max + 1),
       "has a row longer than any agent keeps (1 MiB), on line 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t block : {std::size_t{0}, std::size_t{4096}, std::size_t{1000003}}) {
      const Reading reading = Read(c.bytes, block);
      EXPECT_EQ(reading.outcome.read, c.reason.empty()) << block;
      EXPECT_EQ(reading.outcome.reason, c.reason) << block;
    }
  }
  const Reading reading = Read(output(std::string(max, 'a')));
  ASSERT_EQ(reading.events.size(), 1u);
  EXPECT_EQ(reading.events[0].output.size(), max);
}

TEST(AgentExportTest, CsvRowsLinesAndTheirFaults) {
  const std::string head = "\"DeviceName\",\"ScriptOutput\",\"ScriptExitCode\"\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Event> events;
    std::string reason;
  };
  const Case cases[] = {
      {"fields over lines; rows numbered by the line they begin on",
       head + "\"A\",\"\"\"x\"\"\",\"0\"\r\n\"B\",\"[\r\n    \"\"one\"\",\r\n    "
              "\"\"two\"\"\r\n]\",\"1\"\r\n"
              "\"C\",\"\"\"z\"\"\",\" 3 \"\r\n",
       {{2, "A", "x", "exit 0", "", ""},
        {3, "B", "one\ntwo", "exit 1", "", ""},
        {7, "C", "z", "exit 3", "", ""}},
       ""},
      {"#TYPE is line 1; LF line ends; blank lines skipped",
       "#TYPE X\n" + std::string("DeviceName,ScriptOutput\n\nA,\"\"\"x\"\"\"\n\r\nB,5\n"),
       {{4, "A", "x", "", "", ""}, {6, "B", "5", "", "", ""}},
       ""},
      {"wrong widths, invalid UTF-8 and a cut last line are unreadable rows",
       head + "\"A\",\"\"\r\n\"B\",\"\",\"0\",\"extra\"\r\n\"C\xFF\",\"\",\"0\"\r\n\"D\",\"\","
              "\"0\"\r\nE,\"\",0",
       {{2, "", "", "", "", "wrong number of fields"},
        {3, "", "", "", "", "wrong number of fields"},
        {4, "", "", "", "", "invalid UTF-8"},
        {5, "D", "", "exit 0", "", ""},
        {6, "", "", "", "", "last line cut short"}},
       ""},
      {"a last row without its line end, ending in a quote, is whole",
       head + "\"A\",\"\",\"0\"",
       {{2, "A", "", "exit 0", "", ""}},
       ""},
      {"output that is not valid JSON handed on as it is",
       head + "\"A\",\"\"\"cut at 4 K\",\"0\"\r\n\"B\",\"plain\",\"0\"\r\n",
       {{2, "A", "\"cut at 4 K", "exit 0", "", ""}, {3, "B", "plain", "exit 0", "", ""}},
       ""},
      {"text after a closing quote",
       head + "\"A\",\"x\"y,\"0\"\r\n\"B\",\"\",\"0\"\r\n",
       {},
       "has broken quoting on line 2."},
      {"a quote inside a field",
       head + "\"A\",\"\",\"0\"\r\nB\"C,\"\",\"0\"\r\n",
       {{2, "A", "", "exit 0", "", ""}},
       "has broken quoting on line 3."},
      {"a carriage return after a quote that ends no line",
       head + "\"A\",\"\",\"0\"\rB\r\n",
       {},
       "has broken quoting on line 2."},
      {"a torn quote",
       head + "\"A\",\"\",\"0\"\r\n\"B\",\"[\r\n  \"\"x\"\"\r\n",
       {{2, "A", "", "exit 0", "", ""}},
       "ends inside a quoted field begun on line 3."},
      {"a header of the other agent",
       "DeviceName,PreRemediationDetectionScriptOutput\r\n",
       {},
       kNotAnAgentExport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
      Blocks blocks(c.bytes, block ? block : c.bytes.size() + 1, std::nullopt);
      Collect collect;
      const ExportReadOutcome outcome = ReadAgentExport(ExportKind::ConfigMgrCsv, blocks, collect);
      EXPECT_EQ(outcome.reason, c.reason) << block;
      EXPECT_EQ(outcome.read, c.reason.empty()) << block;
      EXPECT_EQ(collect.events, c.events) << block;
    }
  }
}

TEST(AgentExportTest, IntuneStatusTextFirstThenTheCode) {
  const std::string bytes =
      "DeviceName,DetectionStatus,DetectionStatus_loc,DetectionScriptStatus,"
      "DetectionScriptStatus_loc,PreRemediationDetectionScriptOutput,ModifiedTime\r\n"
      "A,3,With issues,2,Failed,out,2026-12-17T09:00:00.123Z\r\n"
      "B,3,,2,Failed,out,2026-12-17 10:00:00\r\n"
      "C,3,,2,,out,12/17/2026 9:00:00 AM\r\n"
      "D,3,,,,out,\r\n"
      "E,,,,,out,\r\n";
  const Reading reading = Read(bytes);
  ASSERT_EQ(reading.kind, ExportKind::IntuneCsv);
  ASSERT_TRUE(reading.outcome.read) << reading.outcome.reason;
  const std::vector<Event> expected = {
      {2, "A", "out", "With issues", "2026-12-17T09:00:00Z", ""},
      {3, "B", "out", "Failed", "2026-12-17T10:00:00Z", ""},
      {4, "C", "out", "2", "12/17/2026 9:00:00 AM", ""},
      {5, "D", "out", "3", "", ""},
      {6, "E", "out", "", "", ""},
  };
  EXPECT_EQ(reading.events, expected);
}

TEST(AgentExportTest, AFailedReadEndsTheReading) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const RenderedExport rendered = form.render(DevicesOf(form, 3));
    const std::size_t blocks = rendered.bytes.size() / 64;
    for (const std::size_t failAfter : {std::size_t{0}, std::size_t{1}, blocks / 2}) {
      const Reading reading = Read(rendered.bytes, 64, failAfter);
      EXPECT_FALSE(reading.outcome.read);
      EXPECT_EQ(reading.outcome.reason, "could not be read to its end.");
    }
  }
}

TEST(AgentExportTest, ReadingAKindThatIsNoneOfTheForms) {
  for (const ExportKind kind : {ExportKind::NotAnExport, ExportKind::TooShort}) {
    Blocks blocks("[]", 2, std::nullopt);
    Collect collect;
    EXPECT_EQ(ReadAgentExport(kind, blocks, collect).reason, kNotAnAgentExport);
  }
}

TEST(AgentTimeTest, TheExportsFormsBecomeTheReportsOthersStayAsGiven) {
  const std::pair<const char*, const char*> cases[] = {
      {"/Date(1765962000000)/", "2025-12-17T09:00:00Z"},
      {"/Date(1797498000999)/", "2026-12-17T09:00:00Z"},
      {"/Date(1797498000000+0100)/", "2026-12-17T09:00:00Z"},
      {"/Date(-1)/", "1969-12-31T23:59:59Z"},
      {"/Date(-62135596800000)/", "0001-01-01T00:00:00Z"},
      {"/Date(-62135596800001)/", "/Date(-62135596800001)/"},
      {"/Date(253402300799999)/", "9999-12-31T23:59:59Z"},
      {"/Date(253402300800000)/", "/Date(253402300800000)/"},
      {"/Date(99999999999999999999)/", "/Date(99999999999999999999)/"},
      {"/Date()/", "/Date()/"},
      {"/Date(12a)/", "/Date(12a)/"},
      {"2026-12-17T09:00:00Z", "2026-12-17T09:00:00Z"},
      {"2026-12-17T09:00:00.1234567Z", "2026-12-17T09:00:00Z"},
      {"2026-12-17t09:00:00z", "2026-12-17T09:00:00Z"},
      {"2026-12-17T10:30:00+01:30", "2026-12-17T09:00:00Z"},
      {"2026-12-17T04:00:00-0500", "2026-12-17T09:00:00Z"},
      {"2027-01-01T00:30:00+01", "2026-12-31T23:30:00Z"},
      {"2026-12-17 09:00:00.0000000", "2026-12-17T09:00:00Z"},
      {"2026-12-17T09:00:00", "2026-12-17T09:00:00Z"},
      {"2026-12-17T09:00:00.Z", "2026-12-17T09:00:00.Z"},
      {"2026-12-17T09:00:00+25:00", "2026-12-17T09:00:00+25:00"},
      {"2026-02-29T09:00:00Z", "2026-02-29T09:00:00Z"},
      {"2028-02-29T09:00:00Z", "2028-02-29T09:00:00Z"},
      {"2026-12-17T24:00:00Z", "2026-12-17T24:00:00Z"},
      {"0001-01-01T00:30:00+01:00", "0001-01-01T00:30:00+01:00"},
      {"20261217090000.000000+000", "2026-12-17T09:00:00Z"},
      {"20261217090000.000000-300", "2026-12-17T14:00:00Z"},
      {"20261217090000.000000+060", "2026-12-17T08:00:00Z"},
      {"2026121709****.******+***", "2026121709****.******+***"},
      {"12/17/2026 9:00:00 AM", "12/17/2026 9:00:00 AM"},
      {"", ""},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(AgentTime(given), expected) << given;
}

TEST(ScriptOutputTest, JsonStringsAndLinesBecomeTextTheRestStaysAsGiven) {
  const std::pair<std::string, std::string> cases[] = {
      {"\"one line\"", "one line"},
      {"\"\\u0027\\u003cb\\u003e\\u0026 \\\"q\\\"\"", "'<b>& \"q\""},
      {"[\r\n    \"a\",\r\n    \"b\"\r\n]", "a\nb"},
      {"[]", ""},
      {"\"a\\u0000b\"", "a\0b"s},
      {" \"spaced\" ", "spaced"},
      {"\"cut at 4 K", "\"cut at 4 K"},
      {"[\"a\",", "[\"a\","},
      {"5", "5"},
      {"[\"a\",5]", "[\"a\",5]"},
      {"[[\"a\"]]", "[[\"a\"]]"},
      {"{\"a\":\"b\"}", "{\"a\":\"b\"}"},
      {"\"a\" \"b\"", "\"a\" \"b\""},
      {"null", "null"},
      {"", ""},
      {"plain text", "plain text"},
  };
  for (const auto& [json, text] : cases) EXPECT_EQ(ScriptOutputText(json), text) << json;
}

}  // namespace
}  // namespace kestrum::testing::agent_export_test
