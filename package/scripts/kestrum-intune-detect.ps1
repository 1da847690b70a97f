#Requires -Version 5.1
<#
.SYNOPSIS
Microsoft Intune Remediations detection script: runs the CD version check on
the device, keeps the device's history, and prints the one line Intune keeps.

.DESCRIPTION
Runs kestrum-cli.exe --json --report HISTORY\ --agent-line from the Kestrum
folder of the 64-bit Program Files ("$env:ProgramW6432\Kestrum\kestrum-cli.exe";
on 32-bit Windows, where ProgramW6432 is not set, "$env:ProgramFiles\Kestrum"),
which you deploy to each device (as a Win32 app, say). It never runs a
program from the current folder or the PATH, and runs nothing when that
folder, the program or Program Files could be changed by anyone but SYSTEM,
Administrators or TrustedInstaller.

HISTORY is the history folder, C:\ProgramData\Kestrum\history (by
$env:ProgramData): the program appends one row a run to the device's own
file there (HISTORY\<computer name>.csv, about 200 bytes a run) and reads it
back, so that each run's line tells the device's whole story although Intune
keeps only the latest run. The script makes C:\ProgramData\Kestrum and the
history folder when they are missing, for SYSTEM and Administrators alone
(protected: no inherited entries; owner Administrators). Users may make
folders in C:\ProgramData, so it runs nothing, and prints why, when either
folder is there already and is a link, or could be changed (or have files
added to it) by anyone but SYSTEM, Administrators or TrustedInstaller.

It prints one line, last, of at most 2,048 characters (Intune keeps only
that): the program's agent line ("kestrum-agent-line,1,COMPUTER,..."), which
a summary of Intune's export reads; or, when the script ran nothing or no
line came, "no-answer: WHY" or "no-answer exit N: WHY". It exits 1, flagging
the device, when it is impacted (cd-release), the test was not performed, or
no answer came; 0 otherwise. Exit status 3 (answered, but the row was not
written to the history) is judged by the answer: cd-release flags the
device, the other answers do not; the line says the history is not proven.

It changes nothing on the device but the history folder. It writes no
shared report: a device that Intune manages seldom reaches a share as the
computer, and its line carries what the report would.

In the script's settings in Intune: "Run this script using the logged-on
credentials: No" (it runs as SYSTEM), "Run script in 64-bit PowerShell:
Yes", and a daily schedule.

.EXAMPLE
powershell.exe -NoProfile -ExecutionPolicy Bypass -File .\kestrum-intune-detect.ps1
#>
[CmdletBinding()]
param()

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
$AgentLineTag = 'kestrum-agent-line,'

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
# run as SYSTEM, nor the folders it is in. With -Contents, what the folder
# passes on to the files made in it is weighed too: the history file is one.
function Assert-AdminsOnly {
    param([string]$Target, [switch]$Contents)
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
        $sid = $rule.IdentityReference.Value
        if ($rule.PropagationFlags -band [System.Security.AccessControl.PropagationFlags]::InheritOnly) {
            # An entry only for what is made inside does not apply here; a
            # file SYSTEM makes is its creator's, CREATOR OWNER's.
            if (-not $Contents -or $sid -eq 'S-1-3-0') { continue }
        }
        if ($TrustedSids -contains $sid) { continue }
        if (([int]$rule.FileSystemRights -band $ChangeMask) -ne 0) {
            throw "$Target may be changed by $sid; nothing was run."
        }
    }
}

# A folder for SYSTEM and Administrators alone, made with its rights in one
# step, so that nobody can reach it before they are set. One that is there
# already is left as it is, for Assert-AdminsOnly to judge.
function New-AdminsOnlyFolder {
    param([string]$Path)
    if (Test-Path -LiteralPath $Path) { return }
    $security = New-Object System.Security.AccessControl.DirectorySecurity
    $security.SetAccessRuleProtection($true, $false)
    $inherit = [System.Security.AccessControl.InheritanceFlags]'ContainerInherit, ObjectInherit'
    foreach ($sid in @('S-1-5-18', 'S-1-5-32-544')) {
        $rule = [System.Security.AccessControl.FileSystemAccessRule]::new(
            [System.Security.Principal.SecurityIdentifier]::new($sid),
            [System.Security.AccessControl.FileSystemRights]::FullControl, $inherit,
            [System.Security.AccessControl.PropagationFlags]::None,
            [System.Security.AccessControl.AccessControlType]::Allow)
        $security.AddAccessRule($rule)
    }
    $security.SetOwner([System.Security.Principal.SecurityIdentifier]::new('S-1-5-32-544'))
    if ($PSVersionTable.PSEdition -eq 'Core') {
        [void][System.IO.FileSystemAclExtensions]::Create([System.IO.DirectoryInfo]::new($Path), $security)
    } else {
        [void][System.IO.Directory]::CreateDirectory($Path, $security)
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

    $programData = $env:ProgramData
    if (-not $programData -or $programData -notmatch '^[A-Za-z]:\\[^"]*$') {
        throw "ProgramData was not found (it is not a local path); nothing was run."
    }
    $data = Join-Path $programData 'Kestrum'
    $history = Join-Path $data 'history'
    foreach ($made in @($data, $history)) {
        New-AdminsOnlyFolder $made
        if (-not (Test-Path -LiteralPath $made -PathType Container)) {
            throw "$made is not a folder; nothing was run."
        }
        Assert-AdminsOnly $made -Contents
    }

    $start = New-Object System.Diagnostics.ProcessStartInfo
    $start.FileName = $cli
    $start.Arguments = '--json --report ' + (ConvertTo-Argument ($history + '\')) + ' --agent-line'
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
    # for its history, twice (to append, then to read); ten minutes is more.
    if (-not $process.WaitForExit(600000)) {
        $process.Kill()
        throw "$cli gave no answer in 10 minutes and was stopped."
    }
    $process.WaitForExit()
    $status = $process.ExitCode
    $out = $outTask.Result
    $err = Get-Clean $errTask.Result

    # The JSON answer first, the agent line last, nothing else.
    $lines = @($out -split "`r?`n" | Where-Object { $_ -ne '' })
    $result = $null
    if ($lines.Count -ge 1) {
        try { $result = $lines[0] | ConvertFrom-Json } catch { $result = $null }
    }
    $agentLine = ''
    if ($lines.Count -eq 2 -and $lines[1].StartsWith($AgentLineTag, [StringComparison]::Ordinal) -and
        $lines[1] -notmatch '[\x00-\x1F\x7F]') {
        $agentLine = $lines[1]
    }
    $answer = Get-Clean (Get-Field $result 'answer')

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
    } elseif (-not $agentLine) {
        $line = "no-answer exit ${status}: $cli printed no agent line (is it older than this script?)"
        $flag = 1
    } else {
        $line = $agentLine
        if ($status -eq 1 -or $status -eq 2 -or ($status -eq 3 -and $answer -eq 'cd-release')) {
            $flag = 1
        } else {
            $flag = 0
        }
    }
} catch {
    $line = "no-answer: $(Get-Clean $_.Exception.Message)"
    $flag = 1
}
# Intune keeps the last line only, of at most 2,048 characters: the agent
# line is within that by its making, a line of the script's own is cut.
if (-not $line.StartsWith($AgentLineTag, [StringComparison]::Ordinal) -and $line.Length -gt 2000) {
    $line = $line.Substring(0, 2000)
}
Write-Output $line
exit $flag
