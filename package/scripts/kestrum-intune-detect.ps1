#Requires -Version 5.1
<#
.SYNOPSIS
Microsoft Intune Remediations detection script: runs the CD version check on
the device and flags it when it is impacted or no answer came.

.DESCRIPTION
Runs kestrum-cli.exe --json from the Kestrum folder of the 64-bit Program
Files ("$env:ProgramW6432\Kestrum\kestrum-cli.exe"; on 32-bit Windows, where
ProgramW6432 is not set, "$env:ProgramFiles\Kestrum"), which you deploy to
each device (as a Win32 app, say). It never runs a program from the current
folder or the PATH, and runs nothing when that folder, the program or
Program Files could be changed by anyone but SYSTEM, Administrators or
TrustedInstaller.

It prints one line, last, of at most 2,048 characters (Intune keeps only
that): the answer, the program's exit status, and why (the matched line, the
error, or that the row was not written). It exits 1, flagging the device,
when it is impacted (cd-release), the test was not performed, or no answer
came; 0 otherwise. Exit status 3 (answered, but the row was not written to
the report) is judged by the answer: cd-release flags the device, the other
answers do not, since a device away from the share is not impacted for that.

It changes nothing on the device; with a report set below, the program
appends one row to it.

In the script's settings in Intune: "Run this script using the logged-on
credentials: No" (it runs as SYSTEM) and "Run script in 64-bit PowerShell:
Yes".

.PARAMETER Report
The report the answer is appended to, as kestrum-cli.exe --report takes it:
a shared report (\\server\reports\cd-check.csv) or a folder of computers'
own reports, ending in \ (\\server\reports\computers\). Intune passes no
parameters to a detection script: edit the default in the param block
below. Empty (the default): the answer is only printed.

.EXAMPLE
powershell.exe -NoProfile -ExecutionPolicy Bypass -File .\kestrum-intune-detect.ps1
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
$flag = 1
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
    $err = Get-Clean $errTask.Result

    $result = $null
    try { $result = $out | ConvertFrom-Json } catch { $result = $null }
    $answer = Get-Clean (Get-Field $result 'answer')
    $errorField = Get-Field $result 'error'
    $why = Get-Clean ('{0}: {1}' -f (Get-Field $errorField 'code'), (Get-Field $errorField 'message'))

    # The exit status is the answer; the JSON must agree with it.
    $expected = @{
        0 = @('other-release', 'no-installation-record')
        1 = @('cd-release')
        2 = @('not-performed')
        3 = @('cd-release', 'other-release', 'no-installation-record')
    }
    if (-not $expected.ContainsKey($status) -or $expected[$status] -notcontains $answer) {
        $detail = $err
        if (-not $detail) { $detail = "the answer read '$answer'" }
        $line = "no-answer exit ${status}: $detail"
        $flag = 1
    } elseif ($status -eq 1) {
        $line = "cd-release exit 1: $(Get-Clean (Get-Field $result 'matchedLine')) in $(Get-Clean (Get-Field $result 'layoutFile'))"
        $flag = 1
    } elseif ($status -eq 2) {
        $line = "not-performed exit 2: $why"
        $flag = 1
    } elseif ($status -eq 3) {
        $line = "$answer exit 3: the row was not written to the report: $err"
        if ($answer -eq 'cd-release') { $flag = 1 } else { $flag = 0 }
    } else {
        $line = "$answer exit 0"
        $flag = 0
    }
} catch {
    $line = "no-answer: $(Get-Clean $_.Exception.Message)"
    $flag = 1
}
# Intune keeps the last line only, of at most 2,048 characters.
if ($line.Length -gt 2000) { $line = $line.Substring(0, 2000) }
Write-Output $line
exit $flag
