#!/usr/bin/env python3
"""Writes an export of a management agent's results for COUNT devices, as the
administrators' tools write it, for benchmarks of the summary's reading.

Usage: agent_exports.py FORM COUNT OUT
FORM: ps51 (Get-MgBetaDeviceManagementDeviceHealthScriptDeviceRunState
-ExpandProperty managedDevice | ConvertTo-Json -Depth 5 > OUT in Windows
PowerShell 5.1: UTF-16 LE with its mark, CRLF, nested values aligned under
their key, ' < > & escaped, \\/Date(ms)\\/), ps7 (the same in PowerShell 7:
UTF-8, two spaces, ISO times), rest (the Graph pages of 100 as saved, one
after another), intune-csv (the report DeviceRunStatesByProactiveRemediation
with its _loc columns), configmgr-csv (SMS_ScriptsExecutionStatus through
Export-Csv, with its #TYPE line).

Each run state carries a managed device with the properties Graph gives
one, so that the files are as large as real ones. Python's standard library
only.
"""
import datetime
import json
import sys

STATES = ["unknown", "success", "fail", "scriptError", "pending", "notApplicable"]
TEXTS = {"unknown": "Not run", "success": "Without issues", "fail": "With issues",
         "scriptError": "Failed", "pending": "Pending", "notApplicable": "Not applicable"}
BASE = datetime.datetime(2026, 12, 17, 9, 0, 0, tzinfo=datetime.timezone.utc)


def device(i):
    name = "PC-%06d" % i
    state = STATES[2] if i % 7 == 0 else STATES[1] if i % 11 else STATES[3]
    when = BASE - datetime.timedelta(seconds=37 * i)
    answer = "cd-release" if state == "fail" else "other-release"
    output = ("kestrum-agent-line,1,%s,%s,1.9.0,%s,%d,%d,2026-12-01T08:00:00Z,%s,,,,,"
              "C:\\Program Files (x86)\\Varnelle\\Basic Edition 2008\\layout.txt,"
              "\"Basic Edition CD1 2008 Release 1\",,,end" %
              (name, when.strftime("%Y-%m-%dT%H:%M:%SZ"), answer, 1 if state == "fail" else 0,
               1 + i % 40, when.strftime("%Y-%m-%dT%H:%M:%SZ")))
    return name, output, state, when


def managed_device(i, name, when):
    guid = "5b0c7d1e-%04x-4000-8000-%012x" % (i & 0xFFFF, i)
    iso = when.strftime("%Y-%m-%dT%H:%M:%SZ")
    hardware = {
        "serialNumber": "SN%08d" % i, "totalStorageSpace": 255465226240,
        "freeStorageSpace": 101234567168, "imei": None, "meid": None,
        "manufacturer": "Contoso", "model": "Laptop 7", "phoneNumber": None,
        "subscriberCarrier": None, "cellularTechnology": None, "wifiMac": "00155D%06X" % i,
        "operatingSystemLanguage": "en-US", "isSupervised": False, "isEncrypted": True,
        "batterySerialNumber": None, "batteryHealthPercentage": 0, "batteryChargeCycles": 0,
        "isSharedDevice": False, "tpmSpecificationVersion": "2.0",
        "operatingSystemEdition": "Enterprise", "deviceFullQualifiedDomainName": name + ".corp",
        "deviceGuardVirtualizationBasedSecurityHardwareRequirementState": "meetHardwareRequirements",
        "deviceGuardVirtualizationBasedSecurityState": "running",
        "deviceGuardLocalSystemAuthorityCredentialGuardState": "running",
        "osBuildNumber": "22631.4602", "operatingSystemProductType": 4,
        "ipAddressV4": "10.%d.%d.%d" % (i >> 16 & 255, i >> 8 & 255, i & 255),
        "subnetAddress": "10.0.0.0", "esimIdentifier": None, "systemManagementBIOSVersion": "1.22.0",
        "tpmManufacturer": "IFX", "tpmVersion": "7.85", "wiredIPv4Addresses": [],
        "batteryLevelPercentage": None, "residentUsersCount": None, "productName": None,
        "deviceLicensingStatus": "licensed", "deviceLicensingLastErrorCode": 0,
        "deviceLicensingLastErrorDescription": None, "sharedDeviceCachedUsers": [],
    }
    health = {k: None for k in (
        "lastUpdateDateTime", "contentNamespaceUrl", "deviceHealthAttestationStatus",
        "contentVersion", "issuedDateTime", "attestationIdentityKey", "resetCount",
        "restartCount", "dataExcutionPolicy", "bitLockerStatus", "bootManagerVersion",
        "codeIntegrityCheckVersion", "secureBoot", "bootDebugging", "operatingSystemKernelDebugging",
        "codeIntegrity", "testSigning", "safeMode", "windowsPE", "earlyLaunchAntiMalwareDriverProtection",
        "virtualSecureMode", "pcrHashAlgorithm", "bootAppSecurityVersion", "bootManagerSecurityVersion",
        "tpmVersion", "pcr0", "secureBootConfigurationPolicyFingerPrint", "codeIntegrityPolicy",
        "bootRevisionListInfo", "operatingSystemRevListInfo", "healthStatusMismatchInfo",
        "healthAttestationSupportedStatus", "memoryIntegrityProtection", "memoryAccessProtection",
        "virtualizationBasedSecurity", "firmwareProtection", "systemManagementMode",
        "securedCorePC")}
    props = {
        "id": guid, "userId": "u-%d" % i, "deviceName": name, "ownerType": "company",
        "managedDeviceOwnerType": "company", "managementState": "managed",
        "enrolledDateTime": iso, "lastSyncDateTime": iso, "chassisType": "laptop",
        "operatingSystem": "Windows", "deviceType": "windowsRT", "complianceState": "compliant",
        "jailBroken": "Unknown", "managementAgent": "mdm", "osVersion": "10.0.22631.4602",
        "easActivated": False, "easDeviceId": "", "easActivationDateTime": None,
        "aadRegistered": True, "azureADRegistered": True, "deviceEnrollmentType": "windowsAzureADJoin",
        "lostModeState": "disabled", "activationLockBypassCode": None,
        "emailAddress": "user%d@example.com" % i, "azureActiveDirectoryDeviceId": "aad-" + guid,
        "azureADDeviceId": "aad-" + guid, "deviceRegistrationState": "registered",
        "deviceCategoryDisplayName": "Unknown", "isSupervised": False,
        "exchangeLastSuccessfulSyncDateTime": None, "exchangeAccessState": "none",
        "exchangeAccessStateReason": "none", "remoteAssistanceSessionUrl": None,
        "remoteAssistanceSessionErrorDetails": None, "isEncrypted": True,
        "userPrincipalName": "user%d@example.com" % i, "model": "Laptop 7",
        "manufacturer": "Contoso", "imei": "", "complianceGracePeriodExpirationDateTime": iso,
        "serialNumber": "SN%08d" % i, "phoneNumber": "", "androidSecurityPatchLevel": "",
        "userDisplayName": "User %d" % i,
        "configurationManagerClientEnabledFeatures": {
            "inventory": False, "modernApps": False, "resourceAccess": False,
            "deviceConfiguration": False, "compliancePolicy": False, "windowsUpdateForBusiness": False,
            "endpointProtection": False, "officeApps": False},
        "wiFiMacAddress": "00155D%06X" % i, "deviceHealthAttestationState": health,
        "subscriberCarrier": "", "meid": "", "totalStorageSpaceInBytes": 255465226240,
        "freeStorageSpaceInBytes": 101234567168, "managedDeviceName": "user_Windows_" + iso,
        "partnerReportedThreatState": "unknown", "retireAfterDateTime": None,
        "preferMdmOverGroupPolicyAppliedDateTime": None, "autopilotEnrolled": True,
        "requireUserEnrollmentApproval": None, "managementCertificateExpirationDate": iso,
        "iccid": None, "udid": None, "roleScopeTagIds": ["0"], "windowsActiveMalwareCount": 0,
        "windowsRemediatedMalwareCount": 0, "notes": None,
        "configurationManagerClientHealthState": {"state": "unknown", "errorCode": 0,
                                                  "lastSyncDateTime": None},
        "configurationManagerClientInformation": None, "ethernetMacAddress": None,
        "physicalMemoryInBytes": 17179869184, "processorArchitecture": "x64",
        "specificationVersion": None, "joinType": "azureADJoined", "skuFamily": "Enterprise",
        "skuNumber": 4, "managementFeatures": "none", "enrollmentProfileName": None,
        "bootstrapTokenEscrowed": False, "deviceFirmwareConfigurationInterfaceManaged": False,
        "hardwareInformation": hardware, "deviceActionResults": [], "usersLoggedOn": [
            {"userId": "u-%d" % i, "lastLogOnDateTime": iso}],
        "chromeOSDeviceInfo": [], "additionalProperties": {},
    }
    return props


def run_state(i):
    name, output, state, when = device(i)
    iso = when.strftime("%Y-%m-%dT%H:%M:%SZ")
    return {
        "assignmentFilterIds": [], "detectionState": state,
        "expectedStateUpdateDateTime": None,
        "id": "9d1a7f3c-1111-4222-8333-444455556666:5b0c7d1e-%04x-4000-8000-%012x" % (i & 0xFFFF, i),
        "lastStateUpdateDateTime": when, "lastSyncDateTime": when,
        "managedDevice": managed_device(i, name, when),
        "postRemediationDetectionScriptError": None, "postRemediationDetectionScriptOutput": None,
        "preRemediationDetectionScriptError": None, "preRemediationDetectionScriptOutput": output,
        "remediationScriptError": None, "remediationState": "skipped",
        "additionalProperties": {},
    }, iso


def ps51_string(text):
    out = json.dumps(text, ensure_ascii=False)
    for ch, esc in (("'", "\\u0027"), ("<", "\\u003c"), (">", "\\u003e"), ("&", "\\u0026")):
        out = out.replace(ch, esc)
    return out


def ps51(value, column, out):
    """Windows PowerShell 5.1's layout: a nested value's lines four columns
    past its opening bracket, which stands where its key's line left off."""
    if isinstance(value, datetime.datetime):
        out.append('"\\/Date(%d)\\/"' % (int(value.timestamp()) * 1000))
    elif isinstance(value, dict):
        if not value:
            out.append("{\n\n" + " " * column + "}")
            return
        out.append("{\n")
        for n, (key, item) in enumerate(value.items()):
            head = " " * (column + 4) + ps51_string(key[0].upper() + key[1:]) + ":  "
            out.append(head)
            ps51(item, len(head), out)
            out.append(",\n" if n + 1 < len(value) else "\n")
        out.append(" " * column + "}")
    elif isinstance(value, list):
        if not value:
            out.append("[\n\n" + " " * column + "]")
            return
        out.append("[\n")
        for n, item in enumerate(value):
            out.append(" " * (column + 4))
            ps51(item, column + 4, out)
            out.append(",\n" if n + 1 < len(value) else "\n")
        out.append(" " * column + "]")
    elif isinstance(value, str):
        out.append(ps51_string(value))
    else:
        out.append(json.dumps(value))


def plain(value):
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y-%m-%dT%H:%M:%SZ")
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, list):
        return [plain(v) for v in value]
    return value


def write_json(form, count, path):
    if form == "ps51":
        with open(path, "wb") as f:
            f.write(b"\xff\xfe")
            f.write("[\r\n".encode("utf-16-le"))
            for i in range(count):
                parts = [" " * 4]
                ps51(run_state(i)[0], 4, parts)
                parts.append(",\n" if i + 1 < count else "\n")
                f.write("".join(parts).replace("\n", "\r\n").encode("utf-16-le"))
            f.write("]\r\n".encode("utf-16-le"))
    elif form == "ps7":
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write("[\n")
            for i in range(count):
                text = json.dumps(plain(run_state(i)[0]), indent=2, ensure_ascii=False)
                f.write("  " + text.replace("\n", "\n  ") + (",\n" if i + 1 < count else "\n"))
            f.write("]\n")
    else:
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            for first in range(0, count, 100):
                page = {"@odata.context": "https://graph.microsoft.com/beta/$metadata#deviceManagement/"
                                          "deviceHealthScripts('9d1a7f3c')/deviceRunStates"}
                if first + 100 < count:
                    page["@odata.nextLink"] = ("https://graph.microsoft.com/beta/deviceManagement/"
                                               "deviceHealthScripts/9d1a7f3c/deviceRunStates"
                                               "?$expand=managedDevice&$skiptoken=%d" % first)
                page["value"] = [plain(run_state(i)[0]) for i in range(first, min(count, first + 100))]
                f.write(json.dumps(page, separators=(",", ":")) + "\n")


def csv_cell(text):
    return '"' + str(text).replace('"', '""') + '"'


def write_csv(form, count, path):
    with open(path, "w", encoding="utf-8-sig", newline="") as f:
        if form == "intune-csv":
            columns = ["DetectionScriptStatus", "DetectionScriptStatus_loc", "DetectionStatus",
                       "DetectionStatus_loc", "DeviceId", "DeviceName", "DisplayName", "FilterIdsCSV",
                       "InternalVersion", "JoinType", "LastAgentUpdateTime", "Model", "ModifiedTime",
                       "NextExecutionDateTime", "OSDescription", "OSVersion", "PolicyId",
                       "PostRemediationDetectionScriptError", "PostRemediationDetectionScriptOutput",
                       "PreRemediationDetectionScriptError", "PreRemediationDetectionScriptOutput",
                       "PrimaryUser", "RemediationScriptErrorDetails", "RemediationScriptOutputDetails",
                       "RemediationScriptStatus", "RemediationStatus", "UniqueKustoKey", "UPN",
                       "UserEmail", "UserId", "UserName"]
            f.write(",".join(csv_cell(c) for c in columns) + "\r\n")
            for i in range(count):
                name, output, state, when = device(i)
                code = str(STATES.index(state) + 1)
                stamp = when.strftime("%Y-%m-%d %H:%M:%S.0000000")
                cells = [code, TEXTS[state], code, TEXTS[state], "dev-%d" % i, name, "kestrum",
                         "", "1", "Azure AD joined", stamp, "Laptop 7", stamp, "", "Windows",
                         "10.0.22631.4602", "9d1a7f3c", "", "", "", output, "user%d" % i, "", "",
                         "1", "Skipped", "k-%d" % i, "user%d@example.com" % i,
                         "user%d@example.com" % i, "u-%d" % i, "User %d" % i]
                f.write(",".join(csv_cell(c) for c in cells) + "\r\n")
        else:
            columns = ["ClientOperationId", "CollectionId", "CollectionName", "DeviceName",
                       "LastUpdateTime", "ResourceId", "ScriptExecutionState", "ScriptExitCode",
                       "ScriptGuid", "ScriptLastModifiedDate", "ScriptName", "ScriptOutput",
                       "ScriptOutputHash", "ScriptVersion", "TaskID"]
            f.write("#TYPE System.Management.ManagementObject#root\\sms\\site_P01\\"
                    "SMS_ScriptsExecutionStatus\r\n")
            f.write(",".join(csv_cell(c) for c in columns) + "\r\n")
            for i in range(count):
                name, output, state, when = device(i)
                wmi = when.strftime("%Y%m%d%H%M%S.000000+000")
                cells = ["16777%d" % i, "SMS00001", "All Systems", name, wmi, 16777000 + i, 1,
                         1 if state == "fail" else 0, "6F1E7C1C-0000-4000-8000-000000000001",
                         "20261201080000.000000+000", "kestrum-configmgr", ps51_string(output),
                         "%064X" % i, 1, "{%08X-0000-4000-8000-000000000000}" % i]
                f.write(",".join(csv_cell(c) for c in cells) + "\r\n")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    form, count, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if form in ("ps51", "ps7", "rest"):
        write_json(form, count, path)
    elif form in ("intune-csv", "configmgr-csv"):
        write_csv(form, count, path)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
