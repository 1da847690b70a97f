// The agents' CSV exports: Intune's report DeviceRunStatesByProactiveRemediation
// (the admin center's Export, or the exportJobs API) and Configuration
// Manager's SMS_ScriptsExecutionStatus through Windows PowerShell's
// Export-Csv (its first line #TYPE ..., unless -NoTypeInformation). Columns
// are found by name, whatever their order and case.
#pragma once

#include <string_view>

#include "summary/agent_export.h"
#include "summary/export_text.h"

namespace kestrum {

/// IntuneCsv, ConfigMgrCsv or NotAnExport, by a header line's column names
/// (the line without its line end).
ExportKind CsvHeaderKind(std::string_view headerLine);

/// Intune: DeviceName, PreRemediationDetectionScriptOutput, the detection
/// status's text (DetectionStatus_loc, DetectionScriptStatus_loc,
/// DetectionScriptStatus, DetectionStatus: the first of them that a row
/// fills) and ModifiedTime. Configuration Manager: DeviceName, ScriptOutput
/// decoded from its JSON, "exit N" of ScriptExitCode and LastUpdateTime. A
/// row of another width than the header's, one cut at the file's end, or
/// one whose used fields are not UTF-8 is unreadable.
ExportReadOutcome ReadAgentCsv(ExportKind kind, ExportText& text, AgentRecords& records);

}  // namespace kestrum
