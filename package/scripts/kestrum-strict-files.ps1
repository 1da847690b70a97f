#Requires -Version 5.1
#Requires -RunAsAdministrator
#Requires -Modules ActiveDirectory
<#
.SYNOPSIS
Makes each computer's own report file in the strict folder of computers'
reports (way (b) of README.txt), and checks the files already there.

.DESCRIPTION
Run on the file server, in Windows PowerShell run as administrator, after
kestrum-setup-reports.ps1 -Layout Strict; again whenever computers join (a
daily scheduled task, say). For each computer that Get-ADComputer finds
(-SearchBase, -Filter):

- when REPORTS\computers\NAME.csv does not exist, it makes it empty (never
  over an existing file), owned by Administrators, and grants that
  computer's own account, by its SID, read and append (RD,AD,RA,S) and
  nothing else;
- when it exists, it checks it: owned by an administrator, granting read
  and append to that computer's SID and to nobody else. A file owned by an
  administrator that only lacks the grant gets it; anything else (another
  computer's or an old account's grant, an owner that is not an
  administrator) is listed and left as it is: set the old file aside with
  kestrum-set-aside.ps1 and run this again. One such file is finished
  instead: one that a run of this script made and then stopped before
  giving it to Administrators (an icacls that failed, say), known by being
  empty, owned by whoever runs this, and holding no entry of its own but
  its computer's grant; it is given to Administrators and granted.

It first checks that the folder gives computers no right (the strict way):
it never makes files in a folder where computers can create their own.

Exit status: 0 when every file is as it should be; 1 on the first failure
(nothing after it is done) or when files were listed.

Rights needed: a member of the file server's Administrators, elevated, and
the ActiveDirectory module (Remote Server Administration Tools).

It needs kestrum-fileserver.psm1, the helpers that the file server's
scripts share, in its own folder, as the zip has them; without it, it stops
with a message before it changes anything.

.PARAMETER Reports
The reports folder, an absolute path on a local fixed disk such as
D:\Reports; the files go to its folder "computers".

.PARAMETER SearchBase
The distinguished name of the OU whose computers report, such as
OU=PCs,DC=corp,DC=example. By default the whole domain.

.PARAMETER Filter
A Get-ADComputer -Filter, such as "Enabled -eq 'True'". By default every
computer.

.EXAMPLE
.\kestrum-strict-files.ps1 -Reports D:\Reports -SearchBase 'OU=PCs,DC=corp,DC=example'
#>
[CmdletBinding()]
param(
    [Parameter(Mandatory = $true)]
    [ValidatePattern('^[A-Za-z]:\\[^*?"<>|:\[\]]+$')]
    [string]$Reports,

    [ValidateNotNullOrEmpty()]
    [string]$SearchBase,

    [ValidateNotNullOrEmpty()]
    [string]$Filter = '*'
)

Set-StrictMode -Version 3
$ErrorActionPreference = 'Stop'

$AdministratorsSid = 'S-1-5-32-544'
# Masks as Windows stores them: (RD,AD,RA,S) and RX.
$AppendMask = 0x100085
$ReadMask = 0x1200A9
$DeviceNames = @('CON', 'PRN', 'AUX', 'NUL', 'COM1', 'COM2', 'COM3', 'COM4', 'COM5', 'COM6', 'COM7',
    'COM8', 'COM9', 'LPT1', 'LPT2', 'LPT3', 'LPT4', 'LPT5', 'LPT6', 'LPT7', 'LPT8', 'LPT9')

# What is wrong with a computer's file, as sentences; none when it is right.
# $Mend says what mends it: 'Grant' when only the computer's own grant is
# missing; 'Finish' when, besides that grant, only its owner is wrong (not
# an administrator), which a run that stopped between making the file and
# setting its owner leaves; '' when anything else is wrong.
function Get-FileProblem {
    param([string]$File, [string]$ComputerSid, [ref]$Mend)
    $Mend.Value = ''
    $acl = Get-Acl -LiteralPath $File
    $owner = $acl.GetOwner([System.Security.Principal.SecurityIdentifier]).Value
    $problems = New-Object System.Collections.Generic.List[string]
    $ownerOk = Test-Administrative $owner
    if (-not $ownerOk) { $problems.Add("it is owned by $(Get-Name $owner), not by an administrator") }
    if ($acl.AreAccessRulesProtected) { $problems.Add('it does not inherit the folder''s rights') }
    $granted = $false
    $others = 0
    foreach ($rule in $acl.GetAccessRules($true, $true, [System.Security.Principal.SecurityIdentifier])) {
        $sid = $rule.IdentityReference.Value
        $mask = [int]$rule.FileSystemRights
        if ($rule.AccessControlType -ne [System.Security.AccessControl.AccessControlType]::Allow) {
            $problems.Add("it denies $(Get-Name $sid)")
            $others++
        } elseif (Test-Administrative $sid) {
            continue
        } elseif ($sid -eq $ComputerSid -and -not $rule.IsInherited -and $mask -eq $AppendMask) {
            $granted = $true
        } elseif ($rule.IsInherited -and ($mask -band (-bnot $ReadMask)) -eq 0 -and $sid -match '^S-1-5-21-\d+-\d+-\d+-\d+$' -and $sid -ne $ComputerSid) {
            # The readers, from the folder.
            continue
        } else {
            $problems.Add("it gives $(Get-Name $sid) 0x$('{0:X}' -f $mask)")
            $others++
        }
    }
    if (-not $granted) { $problems.Add('it does not grant its computer read and append') }
    if ($others -eq 0 -and -not $acl.AreAccessRulesProtected) {
        if (-not $ownerOk) {
            $Mend.Value = 'Finish'
        } elseif (-not $granted) {
            $Mend.Value = 'Grant'
        }
    }
    return , $problems
}

# Gives a file that this script made its owner and its computer's grant,
# and reads them back. Owner first: a file that is not yet the
# administrators' is never granted to a computer.
function Complete-File {
    param([string]$File, [string]$ComputerSid, [string]$Done)
    Invoke-Icacls @($File, '/setowner', "*$AdministratorsSid")
    Invoke-Icacls @($File, '/grant', "*$($ComputerSid):(RD,AD,RA,S)")
    $mend = ''
    $problems = Get-FileProblem $File $ComputerSid ([ref]$mend)
    if ($problems.Count -ne 0) { throw "$File was $Done, but its rights read back otherwise: $($problems -join '; ')." }
}

try {
    # The helpers that the file server's scripts share, from this script's
    # own folder.
    $module = Join-Path $PSScriptRoot 'kestrum-fileserver.psm1'
    if (-not (Test-Path -LiteralPath $module -PathType Leaf)) { throw "$module is missing: keep this script beside it, as in the zip." }
    Import-Module -Name $module -Force -ErrorAction Stop

    $full = Get-FullFolderPath $Reports '-Reports'
    $folder = Join-Path $full 'computers'
    if (-not (Test-Path -LiteralPath $folder -PathType Container)) {
        throw "$folder does not exist: make it with kestrum-setup-reports.ps1 -Layout Strict."
    }

    # The strict way gives computers nothing on the folder. Where they may
    # create files (way (a)), files made here would sit beside theirs.
    $folderAcl = Get-Acl -LiteralPath $folder
    $folderOwner = Get-Owner $folder
    if (-not (Test-Administrative $folderOwner)) {
        throw "$folder is owned by $(Get-Name $folderOwner), not by an administrator: set it up again with kestrum-setup-reports.ps1 -Layout Strict."
    }
    foreach ($rule in $folderAcl.GetAccessRules($true, $true, [System.Security.Principal.SecurityIdentifier])) {
        $sid = $rule.IdentityReference.Value
        $mask = [int]$rule.FileSystemRights
        if ($rule.AccessControlType -ne [System.Security.AccessControl.AccessControlType]::Allow -or (Test-Administrative $sid)) { continue }
        if (-not $rule.IsInherited -or ($mask -band (-bnot $ReadMask)) -ne 0) {
            throw "$folder gives $(Get-Name $sid) 0x$('{0:X}' -f $mask): it is not the strict folder (way (b)), where computers have no right. Nothing was made."
        }
    }

    $arguments = @{ Filter = $Filter; Properties = @('SID', 'SamAccountName') }
    if ($SearchBase) { $arguments['SearchBase'] = $SearchBase }
    # Managed service accounts are computers to Active Directory, but never
    # run the check.
    $computers = @(Get-ADComputer @arguments | Where-Object { $_.ObjectClass -eq 'computer' })
    Write-Output "Found $($computers.Count) computer(s)."

    $made = 0
    $fine = 0
    $fixed = 0
    $listed = New-Object System.Collections.Generic.List[string]
    foreach ($computer in $computers) {
        $name = $computer.SamAccountName -replace '\$$', ''
        $sid = $computer.SID.Value
        # A name that is no file name, or a device's, names no report.
        if ($name -notmatch '^[A-Za-z0-9_-]{1,15}$' -or $DeviceNames -contains $name.ToUpperInvariant()) {
            Write-Output "Skipped $name ($sid): no report file can bear this name, so it cannot report into a folder."
            continue
        }
        $file = Join-Path $folder "$name.csv"
        if (-not (Test-Path -LiteralPath $file)) {
            # CreateNew: never opens, so never empties, a file that exists.
            $stream = [IO.File]::Open($file, [IO.FileMode]::CreateNew, [IO.FileAccess]::Write, [IO.FileShare]::None)
            $stream.Dispose()
            Complete-File $file $sid 'made'
            $made++
            continue
        }
        if (-not (Test-Path -LiteralPath $file -PathType Leaf)) {
            $listed.Add("${file}: not a file; left as it is.")
            continue
        }
        $mend = ''
        $problems = Get-FileProblem $file $sid ([ref]$mend)
        if ($problems.Count -eq 0) {
            $fine++
        } elseif ($mend -eq 'Grant') {
            Invoke-Icacls @($file, '/grant', "*$($sid):(RD,AD,RA,S)")
            $problems = Get-FileProblem $file $sid ([ref]$mend)
            if ($problems.Count -ne 0) { throw "$file was given its grant, but its rights read back otherwise: $($problems -join '; ')." }
            Write-Output "${file}: granted $($computer.SamAccountName) read and append."
            $fixed++
        } elseif ($mend -eq 'Finish' -and (Test-OwnHalfMade $file @(Get-EntryKey $sid $AppendMask 0 0))) {
            # Made by a run of this script that stopped before the file was
            # the administrators' (a /setowner that failed): still empty, so
            # nothing in it can count as anyone's, and owned by whoever runs
            # this or an administrator, as only administrators create files
            # in this folder. Left so, every later run would list it.
            $owner = Get-Name (Get-Owner $file)
            Complete-File $file $sid 'finished'
            Write-Output "${file}: empty and owned by $owner, as a run that stopped before setting its owner left it; now owned by Administrators, granting $($computer.SamAccountName) read and append."
            $made++
        } else {
            $listed.Add("${file}: $($problems -join '; '). Left as it is: if it is an old file of a computer renamed or rejoined, run kestrum-set-aside.ps1 -Name $name, then this script again.")
        }
    }

    Write-Output "Made $made file(s), granted $fixed, found $fine as they should be."
    if ($listed.Count -ne 0) {
        foreach ($line in $listed) { Write-Warning $line }
        throw "$($listed.Count) file(s) or computer(s) need your attention (listed above)."
    }
    exit 0
} catch {
    $Host.UI.WriteErrorLine("kestrum-strict-files: $($_.Exception.Message)")
    exit 1
}
