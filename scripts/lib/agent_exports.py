#!/usr/bin/env python3
"""The management agents' exports of the devices' lines, as the agents' own
tools write them, for the end-to-end suites and the benchmark: Intune's run
states through Microsoft Graph as Windows PowerShell 5.1's ConvertTo-Json
writes them with > (UTF-16 LE with a mark, PascalCase, \\/Date()\\/, ' < > &
escaped) and as PowerShell 7 writes them (UTF-8, ISO dates), the REST
responses saved page by page, Intune's CSV export and Configuration
Manager's Run Scripts status through Export-Csv.

A device is a dict: device (the agent's name for it), output (its kept
output: the detection script's last line), state (detectionState), time
(ISO 8601 UTC, ending in Z).

As a program, for the benchmark: agent_exports.py FOLDER --devices N writes
N devices' lines, one in 17 impacted earlier, in each form to FOLDER.
"""
import argparse
import csv
import io
import json
import os
from datetime import datetime, timedelta, timezone

FORMS = ("graph-ps51.json", "graph-ps7.json", "intune.csv", "configmgr.csv")
STATES_LOC = {"fail": "With issues", "success": "Without issues", "pending": "Pending",
              "scriptError": "Failed", "unknown": "Not run", "notApplicable": "Not applicable"}


def _ms(iso):
    moment = datetime.strptime(iso, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)
    return int(moment.timestamp() * 1000)


def _ps51_escape(text):
    """JSON text as Windows PowerShell 5.1's serializer writes it."""
    out = json.dumps(text, ensure_ascii=False)
    for ch, code in (("'", "\\u0027"), ("<", "\\u003c"), (">", "\\u003e"), ("&", "\\u0026")):
        out = out.replace(ch, code)
    return out


def managed_device(i, name, when):
    """The properties Graph gives a managed device, so that an export is as
    large as a real one."""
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


def _pascal(properties):
    """The SDK's objects through ConvertTo-Json: PascalCase keys."""
    return {key[0].upper() + key[1:]: value for key, value in properties.items()}


def _state(index, device):
    return {"Id": f"0f1e2d3c-script:{index:08x}-device",
            "DetectionState": device["state"],
            "ExpectedStateUpdateDateTime": None,
            "LastStateUpdateDateTime": device["time"],
            "LastSyncDateTime": device["time"],
            "PostRemediationDetectionScriptError": None,
            "PostRemediationDetectionScriptOutput": None,
            "PreRemediationDetectionScriptError": None,
            "PreRemediationDetectionScriptOutput": device["output"],
            "RemediationScriptError": None,
            "RemediationState": "skipped",
            "AssignmentFilterIds": [],
            "ManagedDevice": _pascal(managed_device(
                index, device["device"],
                datetime.strptime(device["time"], "%Y-%m-%dT%H:%M:%SZ"))),
            "AdditionalProperties": {}}


def graph_ps51(devices):
    """ConvertTo-Json -Depth 5 | Out-File in Windows PowerShell 5.1."""
    lines = ["["]
    for index, device in enumerate(devices):
        state = _state(index, device)
        state["LastStateUpdateDateTime"] = f"\\/Date({_ms(device['time'])})\\/"
        state["LastSyncDateTime"] = state["LastStateUpdateDateTime"]
        fields = []
        for key, value in state.items():
            if isinstance(value, dict):
                inner = ",\n".join(
                    f"                              \"{k}\":  "
                    + ("{\n\n                              }" if isinstance(v, dict)
                       else _ps51_escape(v))
                    for k, v in value.items())
                text = "{\n" + inner + "\n                          }"
            elif isinstance(value, list):
                text = "[\n\n                          ]"
            elif value is None:
                text = "null"
            elif key == "LastStateUpdateDateTime" or key == "LastSyncDateTime":
                text = f"\"{value}\""
            else:
                text = _ps51_escape(value)
            fields.append(f"        \"{key}\":  {text}")
        lines.append("    {\n" + ",\n".join(fields) + "\n    }" +
                     ("," if index + 1 < len(devices) else ""))
    lines.append("]")
    return "\ufeff".encode("utf-16-le") + "\r\n".join(lines).replace("\n", "\r\n").replace(
        "\r\r\n", "\r\n").encode("utf-16-le") + "\r\n".encode("utf-16-le")


def graph_ps7(devices):
    """ConvertTo-Json -Depth 5 > FILE in PowerShell 7: UTF-8, no mark."""
    states = [_state(index, device) for index, device in enumerate(devices)]
    return (json.dumps(states, indent=2, ensure_ascii=False) + "\n").encode("utf-8")


def graph_pages(devices, size):
    """The REST responses, one a page, camelCase, as saved one by one."""
    pages = []
    for start in range(0, len(devices), size):
        value = []
        for index, device in enumerate(devices[start:start + size], start):
            value.append({"id": f"0f1e2d3c-script:{index:08x}-device",
                          "detectionState": device["state"],
                          "lastStateUpdateDateTime": device["time"],
                          "preRemediationDetectionScriptOutput": device["output"],
                          "remediationState": "skipped",
                          "managedDevice": {"id": f"{index:08x}-device",
                                            "deviceName": device["device"]}})
        page = {"@odata.context": "https://graph.microsoft.com/beta/$metadata#deviceRunStates",
                "value": value}
        if start + size < len(devices):
            page["@odata.nextLink"] = ("https://graph.microsoft.com/beta/deviceManagement/"
                                       f"deviceHealthScripts/x/deviceRunStates?$skiptoken={start}")
        pages.append(json.dumps(page).encode("utf-8"))
    return pages


def intune_csv(devices):
    """The admin center's Export of the remediation's Device status."""
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerow(["DeviceName", "UPN", "DetectionStatus", "DetectionStatus_loc",
                     "PreRemediationDetectionScriptOutput", "PreRemediationDetectionScriptError",
                     "ModifiedTime", "OSVersion"])
    for device in devices:
        writer.writerow([device["device"], "", "1", STATES_LOC.get(device["state"], "Unknown"),
                         device["output"], "", device["time"].replace("T", " ").rstrip("Z"),
                         "10.0.19045.5247"])
    return b"\xef\xbb\xbf" + out.getvalue().encode("utf-8")


def configmgr_csv(devices, type_line=True):
    """SMS_ScriptsExecutionStatus | Export-Csv in Windows PowerShell 5.1."""
    out = io.StringIO()
    if type_line:
        out.write("#TYPE Microsoft.Management.Infrastructure.CimInstance#root/SMS/site_ABC/"
                  "SMS_ScriptsExecutionStatus\r\n")
    columns = ["ClientOperationId", "CollectionId", "DeviceName", "LastUpdateTime",
               "ResourceId", "ScriptExecutionState", "ScriptExitCode", "ScriptGuid",
               "ScriptName", "ScriptOutput"]
    writer = csv.writer(out, quoting=csv.QUOTE_ALL, lineterminator="\r\n")
    writer.writerow(columns)
    for index, device in enumerate(devices):
        moment = datetime.strptime(device["time"], "%Y-%m-%dT%H:%M:%SZ")
        exit_code = "1" if device["state"] == "fail" else "0"
        # The script's output as ConvertTo-Json gives it: one line, a string.
        output = json.dumps(device["output"]) if device["output"] else ""
        writer.writerow([str(16777216 + index), "ABC00012", device["device"],
                         f"{moment:%Y%m%d%H%M%S}.000000+000", str(16777216 + index), "1",
                         exit_code, "9F3B1C7E-0000-4000-8000-000000000001",
                         "kestrum-configmgr", output])
    return out.getvalue().encode("ascii", "backslashreplace")


def write_forms(folder, devices):
    os.makedirs(folder, exist_ok=True)
    for name, data in (("graph-ps51.json", graph_ps51(devices)),
                       ("graph-ps7.json", graph_ps7(devices)),
                       ("intune.csv", intune_csv(devices)),
                       ("configmgr.csv", configmgr_csv(devices))):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def _field(text):
    """A field of the line, as the program quotes it (these need no mark)."""
    return f"\"{text}\"" if any(ch in text for ch in ",\"") else text


def agent_line(computer, moment, answer, runs, first="", last="", end="", end_answer="",
               record_read=""):
    """A line as kestrum-cli --agent-line prints it, for generated fleets."""
    layout = "C:\\Program Files (x86)\\Oxbrenn\\Varnelle Basic Edition 2008\\insttype.lyt"
    matched = "wcaivnl CD" if answer == "cd-release" else ""
    exit_code = {"cd-release": "1", "not-performed": "2"}.get(answer, "0")
    fields = ["kestrum-agent-line", "1", computer, moment, "1.10.0", answer, exit_code,
              str(runs), first, last, end, end_answer, record_read, "", layout, matched, "",
              "", "end"]
    return ",".join(_field(field) for field in fields)


def fleet(count, now):
    """COUNT devices' latest lines: one in 17 impacted earlier, one in 101
    impacted now, one in 53 pending."""
    devices = []
    for number in range(count):
        name = f"PC-{number:05d}"
        moment = (now - timedelta(seconds=number)).strftime("%Y-%m-%dT%H:%M:%SZ")
        state, output = "success", None
        if number % 53 == 7:
            devices.append({"device": name, "output": "", "state": "pending", "time": moment})
            continue
        if number % 101 == 3:
            output = agent_line(name, moment, "cd-release", 30, moment, moment)
            state = "fail"
        elif number % 17 == 5:
            output = agent_line(name, moment, "other-release", 30, "2026-11-20T08:00:00Z",
                                "2026-12-01T08:00:00Z", "2026-12-02T08:00:00Z",
                                "other-release", "2026-12-02T08:00:00Z")
        else:
            output = agent_line(name, moment, "other-release", 30)
        devices.append({"device": name, "output": output, "state": state, "time": moment})
    return devices


def main():
    options = argparse.ArgumentParser()
    options.add_argument("folder")
    options.add_argument("--devices", type=int, required=True)
    args = options.parse_args()
    write_forms(args.folder, fleet(args.devices, datetime(2026, 12, 20, 8, tzinfo=timezone.utc)))


if __name__ == "__main__":
    main()
