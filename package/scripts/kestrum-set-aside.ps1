#Requires -Version 5.1
#Requires -RunAsAdministrator
#Requires -Modules ActiveDirectory
<#
.SYNOPSIS
Sets aside the old report file of a computer renamed or rejoined to the
domain, so that it can report again and its history still counts.

.DESCRIPTION
Run on the file server, in Windows PowerShell run as administrator. It moves
REPORTS\computers\NAME.csv, never deleting it and never over anything:

- to ARCHIVE\computers\NAME.csv, given to Administrators with the archive's
  rights, when its owner is an administrator, the computer's own account
  (NAME$, or the account -RenamedTo names, compared by SID), that account
  deleted (Active Directory's deleted objects), or, for a computer
  rejoined, an account of this domain that no lookup names any more;
- else to ARCHIVE\refused\NAME.csv with the archive's rights, keeping its
  owner, and lists it: another computer made it, and once Administrators
  owned it, it would count as NAME's.

A file in use is tried again for 30 seconds. An archive folder that does not
exist is made with Administrators and SYSTEM full control and the readers
read. A summary that names ARCHIVE\computers before the computers' folder
counts the old file as NAME's again. In the strict way (b), run
kestrum-strict-files.ps1 afterwards to make the computer's new file.

Exit status 0 when the file was set aside (also when it had been already),
1 on any failure or when the file was refused.

Rights needed: a member of the file server's Administrators, elevated, and
the ActiveDirectory module (Remote Server Administration Tools). Reading
deleted accounts needs a domain administrator.

.PARAMETER Reports
The reports folder, an absolute local path such as D:\Reports.

.PARAMETER Archive
The archive folder, an absolute local path on the same disk, such as
D:\Archive; neither folder inside the other.

.PARAMETER Name
The computer name of the file to set aside: NAME for NAME.csv.

.PARAMETER RenamedTo
The computer's name now, when it was renamed: its account made the old file.

.PARAMETER ReadersSid
The readers' group by SID, given read on an archive folder that this script
makes.

.PARAMETER Readers
The same group by name, looked up once to its SID.

.EXAMPLE
.\kestrum-set-aside.ps1 -Reports D:\Reports -Archive D:\Archive -Name PC-07 -RenamedTo PC-70

.EXAMPLE
.\kestrum-set-aside.ps1 -Reports D:\Reports -Archive D:\Archive -Name PC-07
#>
[CmdletBinding()]
param(
    [Parameter(Mandatory = $true)]
    [ValidatePattern('^[A-Za-z]:\\[^*?"<>|:\[\]]+$')]
    [string]$Reports,

    [Parameter(Mandatory = $true)]
    [ValidatePattern('^[A-Za-z]:\\[^*?"<>|:\[\]]+$')]
    [string]$Archive,

    [Parameter(Mandatory = $true)]
    [ValidatePattern('^[A-Za-z0-9_-]{1,15}$')]
    [string]$Name,

    [ValidatePattern('^[A-Za-z0-9_-]{1,15}$')]
    [string]$RenamedTo,

    [ValidatePattern('^S-1-5-21-\d+-\d+-\d+-\d+$')]
    [string]$ReadersSid,

    [ValidateNotNullOrEmpty()]
    [string]$Readers
)

Set-StrictMode -Version 3
$ErrorActionPreference = 'Stop'

$Icacls = Join-Path $env:SystemRoot 'System32\icacls.exe'
$AdministratorsSid = 'S-1-5-32-544'
$SystemSid = 'S-1-5-18'
$ReadMask = 0x1200A9

function Invoke-Icacls {
    param([Parameter(Mandatory = $true)][string[]]$Arguments)
    # icacls writes its failures to stderr, which Windows PowerShell would
    # turn into a terminating error before the exit status could be read.
    $ErrorActionPreference = 'Continue'
    $output = & $Icacls @Arguments 2>&1 | ForEach-Object { "$_" }
    $status = $LASTEXITCODE
    if ($status -ne 0) {
        throw ("icacls {0} failed (exit status {1}): {2}" -f ($Arguments -join ' '), $status, (($output -join ' ').Trim()))
    }
}

function Get-FullFolderPath {
    param([string]$Value, [string]$What)
    $full = [IO.Path]::GetFullPath($Value).TrimEnd('\')
    if ($full.Length -le 2) { throw "$What must be a folder below a drive's root, not '$Value'." }
    $drive = New-Object System.IO.DriveInfo ($full.Substring(0, 1))
    if ($drive.DriveType -ne [IO.DriveType]::Fixed) {
        throw "$What must be on a local fixed disk of this server, not '$Value' ($($drive.DriveType))."
    }
    return $full
}

function Test-Inside {
    param([string]$Inner, [string]$Outer)
    return ($Inner -eq $Outer -or $Inner.StartsWith($Outer + '\', [StringComparison]::OrdinalIgnoreCase))
}

function Test-Administrative {
    param([string]$Sid)
    return ($Sid -eq $SystemSid -or $Sid -eq $AdministratorsSid -or $Sid -match '^S-1-5-21-\d+-\d+-\d+-(500|512|519)$')
}

function Get-Owner {
    param([string]$Target)
    return (Get-Acl -LiteralPath $Target).GetOwner([System.Security.Principal.SecurityIdentifier]).Value
}

# Only administrators may change the archive: a computer that could write
# there could plant an old file for any computer.
function Assert-AdminsOnly {
    param([string]$Folder)
    $acl = Get-Acl -LiteralPath $Folder
    $owner = $acl.GetOwner([System.Security.Principal.SecurityIdentifier]).Value
    if (-not (Test-Administrative $owner)) {
        throw "$Folder is owned by $owner, not by an administrator. Give it to Administrators (icacls $Folder /setowner *S-1-5-32-544) and run this again."
    }
    foreach ($rule in $acl.GetAccessRules($true, $true, [System.Security.Principal.SecurityIdentifier])) {
        $sid = $rule.IdentityReference.Value
        $mask = [int]$rule.FileSystemRights
        if ($rule.AccessControlType -ne [System.Security.AccessControl.AccessControlType]::Allow -or (Test-Administrative $sid)) { continue }
        if (($mask -band (-bnot $ReadMask)) -ne 0) {
            throw "$Folder gives $sid more than read (0x$('{0:X}' -f $mask)): only administrators may change the archive. Set its rights as README.txt shows and run this again."
        }
    }
}

function New-ArchiveFolder {
    param([string]$Folder)
    if (Test-Path -LiteralPath $Folder) {
        if (-not (Test-Path -LiteralPath $Folder -PathType Container)) { throw "$Folder exists and is not a folder." }
    } else {
        [void](New-Item -ItemType Directory -Path $Folder)
        Write-Output "Made $Folder."
    }
    Assert-AdminsOnly $Folder
}

# The owner, as this script judges it: an empty reason when the file may be
# given to Administrators.
function Get-Verdict {
    param([string]$Owner)
    if (Test-Administrative $Owner) { return @{ Reason = ''; Maker = "an administrator ($Owner)" } }
    $accounts = @("$Name`$")
    if ($RenamedTo) { $accounts += "$RenamedTo`$" }
    foreach ($account in $accounts) {
        $found = @(Get-ADComputer -Filter "sAMAccountName -eq '$account'")
        if ($found.Count -eq 1 -and $found[0].SID.Value -eq $Owner) {
            return @{ Reason = ''; Maker = "the computer's own account $account" }
        }
    }
    $object = @(Get-ADObject -Filter "objectSid -eq '$Owner'" -IncludeDeletedObjects -Properties 'sAMAccountName', 'isDeleted')
    if ($object.Count -eq 1) {
        $properties = $object[0].PSObject.Properties
        $sam = ''
        if ($properties['sAMAccountName']) { $sam = [string]$properties['sAMAccountName'].Value }
        $deleted = $properties['isDeleted'] -and $properties['isDeleted'].Value
        if ($deleted -and $accounts -contains $sam) {
            return @{ Reason = ''; Maker = "the computer's deleted account $sam ($Owner)" }
        }
        if ($deleted) { return @{ Reason = "made by the deleted account $sam ($Owner), not by $($accounts -join ' or ')"; Maker = $sam } }
        return @{ Reason = "made by $($object[0].DistinguishedName) ($Owner), not by $($accounts -join ' or ')"; Maker = $sam }
    }
    # A rejoined computer's old account, deleted so long ago that even its
    # deleted object is gone: no lookup names it. Only an account of this
    # domain can be that.
    $domainSid = (Get-ADDomain).DomainSID.Value
    $named = $true
    try {
        [void](New-Object System.Security.Principal.SecurityIdentifier $Owner).Translate([System.Security.Principal.NTAccount])
    } catch {
        $named = $false
    }
    if (-not $named -and $Owner.StartsWith("$domainSid-") -and $Owner -match '-\d{4,}$') {
        return @{ Reason = ''; Maker = "an account of this domain that no lookup names ($Owner): the computer's old account, if it was rejoined" }
    }
    if ($named) {
        $label = (New-Object System.Security.Principal.SecurityIdentifier $Owner).Translate([System.Security.Principal.NTAccount]).Value
    } else {
        $label = "$Owner, which no lookup names and is not of this domain"
    }
    return @{ Reason = "made by $label, not by $($accounts -join ' or ')"; Maker = $label }
}

function Move-Exclusive {
    param([string]$Source, [string]$Destination)
    # Never over anything. A computer appending holds its file for a
    # moment: that is tried again, for 30 seconds.
    for ($try = 1; ; $try++) {
        if (Test-Path -LiteralPath $Destination) { throw "$Destination exists: nothing was moved over it." }
        try {
            [IO.File]::Move($Source, $Destination)
            return
        } catch {
            if ($try -ge 30 -or -not (Test-Path -LiteralPath $Source)) {
                $reason = $_.Exception
                if ($reason.InnerException) { $reason = $reason.InnerException }
                throw "$Source could not be moved to ${Destination}: $($reason.Message)"
            }
            Start-Sleep -Seconds 1
        }
    }
}

try {
    if ($PSBoundParameters.ContainsKey('ReadersSid') -and $PSBoundParameters.ContainsKey('Readers')) {
        throw 'Give the readers either by -ReadersSid or by -Readers, not both.'
    }
    $Reports = Get-FullFolderPath $Reports '-Reports'
    $Archive = Get-FullFolderPath $Archive '-Archive'
    if ((Test-Inside $Reports $Archive) -or (Test-Inside $Archive $Reports)) {
        throw "The archive $Archive and the reports $Reports must be two folders, neither inside the other: computers may write below the reports."
    }
    # A move to another disk is a copy, owned anew by whoever runs it: the
    # file's maker would be lost.
    if ([IO.Path]::GetPathRoot($Reports) -ne [IO.Path]::GetPathRoot($Archive)) {
        throw "The archive $Archive must be on the disk of the reports $Reports."
    }
    if ($RenamedTo -and $RenamedTo -eq $Name) { throw '-RenamedTo names the computer''s new name; it is the same as -Name.' }

    $source = Join-Path (Join-Path $Reports 'computers') "$Name.csv"
    $keptFolder = Join-Path $Archive 'computers'
    $refusedFolder = Join-Path $Archive 'refused'
    $kept = Join-Path $keptFolder "$Name.csv"
    $refusedFile = Join-Path $refusedFolder "$Name.csv"

    if (-not (Test-Path -LiteralPath $source)) {
        if (Test-Path -LiteralPath $kept) {
            Write-Output "$source is not there, and $kept is: it was set aside already. Nothing was changed."
            exit 0
        }
        if (Test-Path -LiteralPath $refusedFile) {
            throw "$source is not there, and $refusedFile is: it was set aside already and refused. Nothing was changed."
        }
        throw "$source does not exist: nothing to set aside."
    }
    $item = Get-Item -LiteralPath $source -Force
    if ($item.PSIsContainer -or ($item.Attributes -band [IO.FileAttributes]::ReparsePoint)) {
        throw "$source is not a plain file: look into it by hand."
    }

    # The archive, made if missing, and only the administrators'.
    if (-not (Test-Path -LiteralPath $Archive)) {
        $readSid = $null
        if ($Readers) {
            $readSid = (New-Object System.Security.Principal.NTAccount $Readers).Translate([System.Security.Principal.SecurityIdentifier]).Value
        } elseif ($ReadersSid) {
            $readSid = $ReadersSid
        }
        [void](New-Item -ItemType Directory -Path $Archive)
        $grant = @("*$($AdministratorsSid):(OI)(CI)F", "*$($SystemSid):(OI)(CI)F")
        if ($readSid) { $grant += "*$($readSid):(OI)(CI)RX" }
        Invoke-Icacls (@($Archive, '/inheritance:r', '/grant:r') + $grant)
        Invoke-Icacls @($Archive, '/setowner', "*$AdministratorsSid")
        Write-Output "Made the archive $Archive. Share it to the readers and administrators only, never to the computers."
    }
    Assert-AdminsOnly $Archive

    $owner = Get-Owner $source
    $verdict = Get-Verdict $owner
    if ($verdict.Reason) { $folder = $refusedFolder; $target = $refusedFile } else { $folder = $keptFolder; $target = $kept }
    New-ArchiveFolder $folder
    if (Test-Path -LiteralPath $target) {
        throw "$target exists already (set aside earlier?): nothing was moved. Move that one elsewhere first; a copy named otherwise is never counted."
    }
    Move-Exclusive $source $target
    if ((Get-Owner $target) -ne $owner) {
        throw "$target was moved, but its owner changed on the way ($owner before): it was copied, not moved. Check its maker by hand."
    }

    if ($verdict.Reason) {
        Invoke-Icacls @($target, '/reset')
        Write-Warning "Refused: $source was $($verdict.Reason). It is now $target, with the archive's rights and its owner kept; no summary reads it there. See who made it (dir /q) and look into that computer."
        throw "$Name.csv was refused (see above)."
    }
    # The maker was checked: the file is now the administrators'. Owner
    # first, so that its rights can be reset whatever the maker set on them.
    Invoke-Icacls @($target, '/setowner', "*$AdministratorsSid")
    Invoke-Icacls @($target, '/reset')
    Write-Output "Set aside $source as $target, made by $($verdict.Maker); it is the administrators' now."
    Write-Output "A summary that names $keptFolder\ before the computers' folder counts it as $Name's. In the strict way (b), run kestrum-strict-files.ps1 now to make the computer's new file."
    exit 0
} catch {
    $Host.UI.WriteErrorLine("kestrum-set-aside: $($_.Exception.Message)")
    exit 1
}
