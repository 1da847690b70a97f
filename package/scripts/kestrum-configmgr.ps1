#Requires -Version 5.1
<#
.SYNOPSIS
Configuration Manager wrapper: runs the CD version check on the device and
prints its answer and exit status as one line, always exiting 0.

.DESCRIPTION
Configuration Manager takes any exit status but 0 for a script that failed,
not for an answer, so this script prints where the answer and the exit
status live: one line, "ANSWER exit N", such as "other-release exit 0" or
"cd-release exit 1", and exits 0. Use it as the discovery script of a
configuration item (setting type Script, data type String) or in Run
Scripts.

It runs kestrum-cli.exe --json from the Kestrum folder of the 64-bit
Program Files ("$env:ProgramW6432\Kestrum\kestrum-cli.exe"; on 32-bit
Windows, where ProgramW6432 is not set, "$env:ProgramFiles\Kestrum"), which
you deploy to each device. It never runs a program from the current folder
or the PATH, and runs nothing when that folder, the program or Program
Files could be changed by anyone but SYSTEM, Administrators or
TrustedInstaller; it then prints "not-run: WHY".

Lines it prints: cd-release exit 1, other-release exit 0,
no-installation-record exit 0, not-performed exit 2, ANSWER exit 3 (answered,
but the row was not written to the report), no-answer exit N (no answer
came), not-run: WHY. The compliance rule: the value returned by the script,
operator "One of", values "other-release exit 0" and
"no-installation-record exit 0": every other line is non-compliant, and the
compliance report's current value shows it.

It changes nothing on the device; with a report set below, the program
appends one row to it. Configuration Manager runs it as SYSTEM.

.PARAMETER Report
The report the answer is appended to, as kestrum-cli.exe --report takes it:
a shared report (\\server\reports\cd-check.csv) or a folder of computers'
own reports, ending in \ (\\server\reports\computers\). Configuration
Manager passes no parameters to a discovery script: edit the default in the
param block below. Empty (the default): the answer is only printed.

.EXAMPLE
powershell.exe -NoProfile -ExecutionPolicy Bypass -File .\kestrum-configmgr.ps1
#>
[CmdletBinding()]
param(
    # The administrator's one setting: the report, or '' for none.
    [string]$Report = ''
)

Set-StrictMode -Version 3
$ErrorActionPreference = 'Stop'

$TrustedSids = @(
    'S-1-5-18',                                                          # SYSTEM
    'S-1-5-32-544',                                                      # Administrators
    'S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464'     # TrustedInstaller
)
# Write data or add file, append or add folder, write extended attributes,
# delete a child, delete, change rights, take ownership, generic all/write.
$ChangeMask = 0x2 -bor 0x4 -bor 0x10 -bor 0x40 -bor 0x10000 -bor 0x40000 -bor 0x80000 -bor 0x10000000 -bor 0x40000000

# One line of output: no line breaks or other control characters.
function Get-Clean {
    param($Value)
    if ($null -eq $Value) { return '' }
    return ([string]$Value -replace '[\x00-\x1F\x7F]+', ' ').Trim()
}

function Get-Field {
    param($Object, [string]$Name)
    if ($null -eq $Object) { return $null }
    $property = $Object.PSObject.Properties[$Name]
    if ($null -eq $property) { return $null }
    return $property.Value
}

# Nobody but SYSTEM, Administrators and TrustedInstaller may change what is
# run as SYSTEM, nor the folders it is in.
function Assert-AdminsOnly {
    param([string]$Target)
    $item = Get-Item -LiteralPath $Target -Force
    if ($item.Attributes -band [IO.FileAttributes]::ReparsePoint) {
        throw "$Target is a link to elsewhere; nothing was run."
    }
    $acl = Get-Acl -LiteralPath $Target
    $owner = $acl.GetOwner([System.Security.Principal.SecurityIdentifier]).Value
    if ($TrustedSids -notcontains $owner) {
        throw "$Target is owned by $owner, who could change its rights; nothing was run."
    }
    foreach ($rule in $acl.GetAccessRules($true, $true, [System.Security.Principal.SecurityIdentifier])) {
        if ($rule.AccessControlType -ne [System.Security.AccessControl.AccessControlType]::Allow) { continue }
        # An entry only for what is made inside does not apply here.
        if ($rule.PropagationFlags -band [System.Security.AccessControl.PropagationFlags]::InheritOnly) { continue }
        $sid = $rule.IdentityReference.Value
        if ($TrustedSids -contains $sid) { continue }
        if (([int]$rule.FileSystemRights -band $ChangeMask) -ne 0) {
            throw "$Target may be changed by $sid; nothing was run."
        }
    }
}

# One argument of a Windows command line.
function ConvertTo-Argument {
    param([string]$Value)
    if ($Value -notmatch '\s') { return $Value }
    # Inside quotes, backslashes before the closing quote are doubled.
    return '"' + ($Value -replace '(\\+)$', '$1$1') + '"'
}

$line = ''
try {
    # The answer's text is UTF-8; any folder name then prints right. Where
    # there is no console to set, the default stays: nothing to stop for.
    try { [Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false } catch { }
    $programFiles = $env:ProgramW6432
    if (-not $programFiles) { $programFiles = $env:ProgramFiles }
    if (-not $programFiles -or $programFiles -notmatch '^[A-Za-z]:\\') {
        throw "Program Files was not found (ProgramW6432 and ProgramFiles are not local paths); nothing was run."
    }
    $folder = Join-Path $programFiles 'Kestrum'
    $cli = Join-Path $folder 'kestrum-cli.exe'
    if (-not (Test-Path -LiteralPath $cli -PathType Leaf)) {
        throw "$cli is missing: deploy kestrum-cli.exe there; nothing was run."
    }
    Assert-AdminsOnly $programFiles
    Assert-AdminsOnly $folder
    Assert-AdminsOnly $cli

    $arguments = '--json'
    if ($Report) {
        if ($Report -match '["\x00-\x1F]' -or $Report -notmatch '^(\\\\[^\\]+\\[^\\]+|[A-Za-z]:\\)') {
            throw "The report '$(Get-Clean $Report)' is not a UNC or local path without quotes; nothing was run."
        }
        $arguments += ' --report ' + (ConvertTo-Argument $Report)
    }

    $start = New-Object System.Diagnostics.ProcessStartInfo
    $start.FileName = $cli
    $start.Arguments = $arguments
    $start.WorkingDirectory = $folder
    $start.UseShellExecute = $false
    $start.CreateNoWindow = $true
    $start.RedirectStandardOutput = $true
    $start.RedirectStandardError = $true
    $start.StandardOutputEncoding = New-Object System.Text.UTF8Encoding $false
    $start.StandardErrorEncoding = New-Object System.Text.UTF8Encoding $false
    $process = [System.Diagnostics.Process]::Start($start)
    $outTask = $process.StandardOutput.ReadToEndAsync()
    $errTask = $process.StandardError.ReadToEndAsync()
    # The program waits up to a minute for the product's files and as long
    # for the report; ten minutes is more than both.
    if (-not $process.WaitForExit(600000)) {
        $process.Kill()
        throw "$cli gave no answer in 10 minutes and was stopped."
    }
    $process.WaitForExit()
    $status = $process.ExitCode
    $out = $outTask.Result

    $result = $null
    try { $result = $out | ConvertFrom-Json } catch { $result = $null }
    $answer = Get-Clean (Get-Field $result 'answer')
    if ($answer -notmatch '^[a-z-]{1,40}$') { $answer = 'no-answer' }
    $line = "$answer exit $status"
} catch {
    $line = "not-run: $(Get-Clean $_.Exception.Message)"
}
if ($line.Length -gt 2000) { $line = $line.Substring(0, 2000) }
Write-Output $line
# The answer is in the line: a status but 0 would read as a failed script.
exit 0
