// Intune's device run states of a remediation through Microsoft Graph (beta)
// as administrators save them: ConvertTo-Json of
// Get-MgBetaDeviceManagementDeviceHealthScriptDeviceRunState in Windows
// PowerShell 5.1 or PowerShell 7 (an array, or one object when there is one
// device), or the REST responses (pages: {"@odata.context", "value": [...]},
// one after another in one file).
#pragma once

#include "summary/agent_export.h"
#include "summary/export_text.h"

namespace kestrum {

/// Each run state's managedDevice.deviceName, preRemediationDetectionScriptOutput,
/// detectionState (a number as its name: unknown, success, fail,
/// scriptError, pending, notApplicable) and lastStateUpdateDateTime, keys
/// matched whatever their case, every other key skipped. The first entry
/// must be an object with one of those keys (else the file is not an
/// export of an agent); a later one that is not, or that holds one of the
/// wrong type, is unreadable.
ExportReadOutcome ReadGraphJson(ExportText& text, AgentRecords& records);

}  // namespace kestrum
