// Devices rendered as the agents' tools write their exports, for tests: the
// JSON of Get-MgBetaDeviceManagementDeviceHealthScriptDeviceRunState through
// ConvertTo-Json in Windows PowerShell 5.1 (UTF-16 LE with its mark, CRLF,
// four-space indent, "key":  value, ' < > & as \u0027 ..., \/Date(ms)\/) and
// PowerShell 7 (UTF-8, two spaces, ISO times), the REST pages as saved
// (compact camelCase, non-ASCII as \u escapes), Intune's CSV report and
// Configuration Manager's Export-Csv. Each run state carries decoys where a
// careless reader would look: a nested deviceName, the post-remediation
// output, AdditionalProperties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_encoding.h"
#include "summary/utc_day.h"

namespace kestrum::testing {

struct FixtureDevice {
  std::string name;    // empty: the device is gone (managedDevice null)
  std::string output;  // the detection script's kept output
  std::string state;   // detectionState's name
  std::string time;    // 2026-12-17T09:00:00Z, or empty for none
  std::string exitCode;
};

/// An export's bytes and the record number each device gets in it.
struct RenderedExport {
  std::string bytes;
  std::vector<std::size_t> records;
};

inline constexpr const char* kFixtureStates[] = {"unknown",     "success", "fail",
                                                 "scriptError", "pending", "notApplicable"};

/// Intune report's text for a detection state, and a code beside it.
inline std::string IntuneStatusText(const std::string& state) {
  if (state == "success") return "Without issues";
  if (state == "fail") return "With issues";
  if (state == "scriptError") return "Failed";
  if (state == "pending") return "Pending";
  if (state == "notApplicable") return "Not applicable";
  return "Not run";
}
inline std::string IntuneStatusCode(const std::string& state) {
  for (std::size_t i = 0; i < std::size(kFixtureStates); ++i) {
    if (state == kFixtureStates[i]) return std::to_string(i + 1);
  }
  return "0";
}

inline std::string Utf16LeWithMark(std::string_view utf8) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : Utf8ToUtf16(utf8)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

inline std::string Crlf(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

enum class JsonFlavour { Ps51, Ps7, Rest };

/// A string as the flavour's serializer escapes it: Windows PowerShell 5.1
/// also ' < > &, the REST responses here everything past ASCII (a pair of
/// surrogates as two escapes).
inline std::string JsonString(std::string_view text, JsonFlavour flavour) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::u16string units = Utf8ToUtf16(text);
  std::string out = "\"";
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t ch = units[i];
    const bool ps51Escaped = ch == u'\'' || ch == u'<' || ch == u'>' || ch == u'&';
    if (ch == u'"') {
      out += "\\\"";
    } else if (ch == u'\\') {
      out += "\\\\";
    } else if (ch == u'\n') {
      out += "\\n";
    } else if (ch == u'\r') {
      out += "\\r";
    } else if (ch == u'\t') {
      out += "\\t";
    } else if (ch < 0x20 || (flavour == JsonFlavour::Ps51 && ps51Escaped) ||
               (flavour == JsonFlavour::Rest && ch >= 0x80)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(ch >> shift) & 0xF];
    } else {
      const std::size_t length = ch >= 0xD800 && ch <= 0xDBFF && i + 1 < units.size() ? 2 : 1;
      out += Utf16ToUtf8(std::u16string_view(units).substr(i, length));
      i += length - 1;
    }
  }
  return out + "\"";
}

/// Writes JSON in a flavour's layout: PowerShell's indents and colons, or
/// none (REST).
class FixtureJsonWriter {
 public:
  explicit FixtureJsonWriter(JsonFlavour flavour) : flavour_(flavour) {}

  void Open(char bracket) {
    Value(std::string(1, bracket));
    firsts_.push_back(true);
  }
  void Close(char bracket) {
    const bool empty = firsts_.back();
    firsts_.pop_back();
    if (!empty) NewLine();
    out_ += bracket;
  }
  void Key(std::string_view name) {
    Separate();
    std::string key(name);
    if (flavour_ == JsonFlavour::Ps51 && !key.empty() && key[0] >= 'a' && key[0] <= 'z') {
      key[0] = static_cast<char>(key[0] - 'a' + 'A');
    }
    out_ += JsonString(key, flavour_);
    out_ += flavour_ == JsonFlavour::Ps51 ? ":  " : flavour_ == JsonFlavour::Ps7 ? ": " : ":";
    afterKey_ = true;
  }
  void Value(const std::string& raw) {
    if (!afterKey_) Separate();
    afterKey_ = false;
    out_ += raw;
  }
  void String(std::string_view text) { Value(JsonString(text, flavour_)); }
  /// A time: \/Date(ms)\/ in Windows PowerShell 5.1, else ISO (REST's with
  /// a fraction); null when there is none.
  void Time(const std::string& iso) {
    if (iso.empty()) return Value("null");
    if (flavour_ == JsonFlavour::Ps51) {
      return Value("\"\\/Date(" + std::to_string(*ParseUtcTime(iso) * 1000) + ")\\/\"");
    }
    if (flavour_ == JsonFlavour::Rest) return String(iso.substr(0, 19) + ".1234567Z");
    String(iso);
  }
  std::string& text() { return out_; }

 private:
  void NewLine() {
    if (flavour_ == JsonFlavour::Rest) return;
    out_ += '\n';
    out_.append(firsts_.size() * (flavour_ == JsonFlavour::Ps51 ? 4 : 2), ' ');
  }
  void Separate() {
    if (firsts_.empty()) return;
    if (!firsts_.back()) out_ += ',';
    firsts_.back() = false;
    NewLine();
  }

  JsonFlavour flavour_;
  std::string out_;
  std::vector<bool> firsts_;
  bool afterKey_ = false;
};

struct JsonOptions {
  JsonFlavour flavour = JsonFlavour::Ps51;
  bool numericState = false;  // detectionState as ConvertTo-Json may write an enum
  bool single = false;        // ConvertTo-Json of one item: the object alone
  std::size_t perPage = 2;    // REST: run states a page
};

inline void RenderRunState(FixtureJsonWriter& w, const FixtureDevice& device, std::size_t index,
                           const JsonOptions& options) {
  const std::string id = "5b0c7d1e-0000-4000-8000-" + std::to_string(100000000000 + index);
  w.Open('{');
  w.Key("assignmentFilterIds");
  w.Open('[');
  w.Close(']');
  w.Key("detectionState");
  if (options.numericState) {
    std::size_t number = 0;
    while (number < std::size(kFixtureStates) && device.state != kFixtureStates[number]) ++number;
    w.Value(std::to_string(number));
  } else {
    w.String(device.state);
  }
  w.Key("expectedStateUpdateDateTime");
  w.Value("null");
  w.Key("id");
  w.String("9d1a7f3c-1111-4222-8333-444455556666:" + id);
  w.Key("lastStateUpdateDateTime");
  w.Time(device.time);
  w.Key("lastSyncDateTime");
  w.Time("2026-12-18T10:11:12Z");
  w.Key("managedDevice");
  if (device.name.empty()) {
    w.Value("null");
  } else {
    w.Open('{');
    w.Key("id");
    w.String(id);
    w.Key("azureADDeviceId");
    w.String("aad-" + id);
    w.Key("deviceName");
    w.String(device.name);
    w.Key("hardwareInformation");
    w.Open('{');
    w.Key("deviceName");
    w.String("decoy-nested-name");
    w.Key("totalStorageSpace");
    w.Value("255465226240");
    w.Key("batteryLevelPercentage");
    w.Value("87.5");
    w.Key("isSupervised");
    w.Value("false");
    w.Close('}');
    w.Key("additionalProperties");
    w.Open('{');
    w.Close('}');
    w.Close('}');
  }
  w.Key("postRemediationDetectionScriptOutput");
  w.String("decoy post-remediation output");
  w.Key("preRemediationDetectionScriptError");
  w.Value("null");
  w.Key("preRemediationDetectionScriptOutput");
  w.String(device.output);
  w.Key("remediationState");
  w.String("skipped");
  w.Key("additionalProperties");
  w.Open('{');
  w.Key("@odata.type");
  w.String("#microsoft.graph.deviceHealthScriptDeviceState");
  w.Close('}');
  w.Close('}');
}

/// ConvertTo-Json of the run states (Ps51: as ">" writes it; Ps7: UTF-8, no
/// mark) or the REST pages one after another.
inline RenderedExport GraphJsonExport(const std::vector<FixtureDevice>& devices,
                                      const JsonOptions& options) {
  RenderedExport rendered;
  for (std::size_t i = 0; i < devices.size(); ++i) rendered.records.push_back(i + 1);
  if (options.flavour == JsonFlavour::Rest) {
    std::string pages;
    for (std::size_t first = 0; first < devices.size() || first == 0; first += options.perPage) {
      FixtureJsonWriter w(JsonFlavour::Rest);
      w.Open('{');
      w.Key("@odata.context");
      w.String(
          "https://graph.microsoft.com/beta/$metadata#deviceManagement/deviceHealthScripts"
          "('9d1a7f3c')/deviceRunStates(managedDevice())");
      const bool more = first + options.perPage < devices.size();
      if (more) {
        w.Key("@odata.nextLink");
        w.String(
            "https://graph.microsoft.com/beta/deviceManagement/deviceHealthScripts/"
            "9d1a7f3c/deviceRunStates?$expand=managedDevice&$skiptoken=" +
            std::to_string(first));
      }
      w.Key("value");
      w.Open('[');
      for (std::size_t i = first; i < devices.size() && i < first + options.perPage; ++i) {
        RenderRunState(w, devices[i], i, options);
      }
      w.Close(']');
      w.Close('}');
      pages += w.text() + "\n";
      if (devices.empty()) break;
    }
    rendered.bytes = pages;
    return rendered;
  }
  FixtureJsonWriter w(options.flavour);
  if (options.single) {
    RenderRunState(w, devices.at(0), 0, options);
  } else {
    w.Open('[');
    for (std::size_t i = 0; i < devices.size(); ++i) RenderRunState(w, devices[i], i, options);
    w.Close(']');
  }
  rendered.bytes = options.flavour == JsonFlavour::Ps51 ? Utf16LeWithMark(Crlf(w.text() + "\n"))
                                                        : w.text() + "\n";
  return rendered;
}

/// A CSV field, quoted (always, or when it must be), quotes doubled.
inline std::string CsvCell(std::string_view text, bool alwaysQuote) {
  const bool quote =
      alwaysQuote || text.find_first_of(",\"\r\n") != std::string_view::npos || text.empty();
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (const char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

inline std::size_t CountLines(std::string_view text) {
  std::size_t lines = 0;
  for (const char ch : text) lines += ch == '\n';
  return lines;
}

/// Rows of named cells in the columns' order, the file's first line being
/// `firstLines` lines in; each row's line recorded.
inline RenderedExport CsvExport(const std::string& before, const std::vector<std::string>& columns,
                                const std::vector<std::vector<std::string>>& rows, bool alwaysQuote,
                                const char* lineEnd) {
  RenderedExport rendered;
  std::string text = before;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    text += (i ? "," : "") + CsvCell(columns[i], alwaysQuote);
  }
  text += lineEnd;
  for (const auto& row : rows) {
    rendered.records.push_back(CountLines(text) + 1);
    for (std::size_t i = 0; i < row.size(); ++i)
      text += (i ? "," : "") + CsvCell(row[i], alwaysQuote);
    text += lineEnd;
  }
  rendered.bytes = text;
  return rendered;
}

struct IntuneCsvOptions {
  bool localized = true;   // DetectionStatus_loc beside the coded columns
  bool reordered = false;  // the columns in another order, and in other case
  bool alwaysQuote = true;
  bool mark = false;   // UTF-8 with its mark
  bool utf16 = false;  // UTF-16 LE with its mark
};

/// Intune's DeviceRunStatesByProactiveRemediation report as exported.
inline RenderedExport IntuneCsvExport(const std::vector<FixtureDevice>& devices,
                                      const IntuneCsvOptions& options) {
  std::vector<std::string> columns = {"DeviceId",
                                      "DeviceName",
                                      "DetectionScriptStatus",
                                      "DetectionStatus",
                                      "PolicyId",
                                      "ModifiedTime",
                                      "PostRemediationDetectionScriptOutput",
                                      "PreRemediationDetectionScriptError",
                                      "PreRemediationDetectionScriptOutput",
                                      "UPN"};
  if (options.localized) {
    columns.insert(columns.begin() + 3, "DetectionScriptStatus_loc");
    columns.insert(columns.begin() + 5, "DetectionStatus_loc");
  }
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const FixtureDevice& d = devices[i];
    const std::string text = IntuneStatusText(d.state), code = IntuneStatusCode(d.state);
    std::vector<std::string> row = {
        "dev-" + std::to_string(i),
        d.name,
        options.localized ? code : text,
        options.localized ? code : text,
        "9d1a7f3c",
        d.time.empty() ? "" : d.time.substr(0, 10) + " " + d.time.substr(11, 8) + ".0000000",
        "decoy, \"post\" output",
        "",
        d.output,
        "user@example.com"};
    if (options.localized) {
      row.insert(row.begin() + 3, text);
      row.insert(row.begin() + 5, text);
    }
    rows.push_back(row);
  }
  if (options.reordered) {
    // Reversed, and in other case.
    std::vector<std::string> c(columns.rbegin(), columns.rend());
    for (auto& name : c) {
      for (auto& ch : name) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      }
    }
    columns = c;
    for (auto& row : rows) row = std::vector<std::string>(row.rbegin(), row.rend());
  }
  RenderedExport rendered = CsvExport("", columns, rows, options.alwaysQuote, "\r\n");
  if (options.utf16) {
    rendered.bytes = Utf16LeWithMark(rendered.bytes);
  } else if (options.mark) {
    rendered.bytes = "\xEF\xBB\xBF" + rendered.bytes;
  }
  return rendered;
}

/// ConvertTo-Json of a script's output lines in Windows PowerShell 5.1: one
/// line a string, several an indented array.
inline std::string ScriptOutputJson(std::string_view output, bool asArray) {
  if (!asArray) return JsonString(output, JsonFlavour::Ps51);
  std::string json = "[\r\n";
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t end = output.find('\n', start);
    json += (first ? "    " : ",\r\n    ") +
            JsonString(output.substr(start, end == std::string_view::npos ? end : end - start),
                       JsonFlavour::Ps51);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return json + "\r\n]";
}

struct ConfigMgrCsvOptions {
  bool typeLine = true;  // without -NoTypeInformation
  bool outputAsArray = false;
  bool mark = true;  // -Encoding UTF8
};

/// SMS_ScriptsExecutionStatus through Export-Csv: every field quoted.
inline RenderedExport ConfigMgrCsvExport(const std::vector<FixtureDevice>& devices,
                                         const ConfigMgrCsvOptions& options) {
  const std::vector<std::string> columns = {
      "ClientOperationId", "CollectionId", "CollectionName",       "DeviceName",
      "LastUpdateTime",    "ResourceId",   "ScriptExecutionState", "ScriptExitCode",
      "ScriptGuid",        "ScriptName",   "ScriptOutput",         "ScriptOutputHash"};
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const FixtureDevice& d = devices[i];
    std::string wmi;
    if (!d.time.empty()) {
      wmi = d.time.substr(0, 4) + d.time.substr(5, 2) + d.time.substr(8, 2) + d.time.substr(11, 2) +
            d.time.substr(14, 2) + d.time.substr(17, 2) + ".000000+000";
    }
    rows.push_back({"16777" + std::to_string(i), "SMS00001", "All Systems", d.name, wmi,
                    std::to_string(16777000 + i), "1", d.exitCode,
                    "6F1E7C1C-0000-4000-8000-000000000001", "kestrum-configmgr",
                    ScriptOutputJson(d.output, options.outputAsArray), "9F86D081884C7D65"});
  }
  const std::string type =
      options.typeLine
          ? "#TYPE "
            "System.Management.ManagementObject#root\\sms\\site_P01\\SMS_ScriptsExecutionStatus\r\n"
          : "";
  RenderedExport rendered = CsvExport(type, columns, rows, true, "\r\n");
  if (options.mark) rendered.bytes = "\xEF\xBB\xBF" + rendered.bytes;
  return rendered;
}

}  // namespace kestrum::testing
