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
  (NAME$, or the account -RenamedTo names, compared by SID), or that account
  deleted (a computer account of that name in Active Directory's Deleted
  Objects); with -Rejoined also an account of this domain that no lookup
  names any more, the deleted object itself long gone (see -Rejoined);
- else to ARCHIVE\refused\NAME.refused.csv (NAME.refused-2.csv and on when
  that is taken) with the archive's rights, keeping its owner, says why and
  exits 1: another computer or account made it, or its maker could not be
  proven, and once Administrators owned it, it would count as NAME's. A
  summary counts no file of that name as a computer's (a name before .csv
  that holds a dot is never a computer's own), and lists NAME's cd-release
  rows in it apart.

While ARCHIVE\refused\NAME.refused.csv is there and
ARCHIVE\computers\NAME.csv is not, a run judges the refused file again
instead (as a domain administrator, say, or with -Rejoined), and moves it
to ARCHIVE\computers\NAME.csv, given to Administrators, when its maker is
proven now; REPORTS\computers\NAME.csv, the computer's new file, is then
left as it is.

A file whose rights shut administrators out (its owner cannot be read, or
its rights cannot be reset) stops the script with a message: never take
ownership of it (takeown, icacls /setowner), which erases who made it and
would make it count as an administrator's, hence as NAME's; move it out by
hand. A file in use is tried again for 30 seconds; then the message lists
the files held open through a share, with the Close-SmbOpenFile command
that closes them (Windows moves no file held open). An archive folder that
does not exist is made with Administrators and SYSTEM full control and the
readers read; the archive, the reports and the folders used in them must
be plain folders of one volume, not links or mount points.

At the end it prints the summary command that reads the archive's parts
first (ARCHIVE\computers\, whose files count as their computers', and
ARCHIVE\refused\, whose files count for nobody and whose cd-release rows
the summary lists apart, exit status 2; then each period that
kestrum-new-period.ps1 archived, oldest first, as it orders them: its
refused\, cd-check.csv and computers\), then the reports. In the strict way
(b), run kestrum-strict-files.ps1 afterwards to make the computer's new
file.

Exit status 0 when the file was set aside (also when it had been already),
1 on any failure or when the file was refused.

Rights needed: a member of the file server's Administrators, elevated, and
the ActiveDirectory module (Remote Server Administration Tools). Reading
deleted accounts, and so -Rejoined, needs a domain administrator (whoever
can read the domain's Deleted Objects).

It needs kestrum-fileserver.psm1, the helpers that the file server's
scripts share, in its own folder, as the zip has them; without it, it stops
with a message before it changes anything.

.PARAMETER Reports
The reports folder, an absolute local path such as D:\Reports.

.PARAMETER Archive
The archive folder, an absolute local path on the same disk, such as
D:\Archive; neither folder inside the other.

.PARAMETER Name
The computer name of the file to set aside: NAME for NAME.csv.

.PARAMETER RenamedTo
The computer's name now, when it was renamed: its account made the old file.

.PARAMETER Rejoined
NAME was rejoined to the domain (or retired, its account deleted), and its
old account may be gone even from Deleted Objects (after the tombstone
lifetime, 180 days by default). Only with this switch is a file whose
owner no lookup names given to Administrators, and only when that owner
is an account of this domain (not a built-in one), the Deleted Objects are
proven readable to whoever runs this, and no deleted object has that SID,
or the one that has it is a computer account named NAME$ (or the
-RenamedTo name). Without the proof the file is refused: any domain user
may add a computer account (ms-DS-MachineAccountQuota), plant NAME.csv with
it and delete it.

.PARAMETER ReadersSid
The readers' group by SID, given read on an archive folder that this script
makes.

.PARAMETER Readers
The same group by name, looked up once to its SID; a group of the domain,
not a well-known or built-in one.

.EXAMPLE
.\kestrum-set-aside.ps1 -Reports D:\Reports -Archive D:\Archive -Name PC-07 -RenamedTo PC-70

.EXAMPLE
.\kestrum-set-aside.ps1 -Reports D:\Reports -Archive D:\Archive -Name PC-07 -Rejoined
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

    [switch]$Rejoined,

    [ValidatePattern('^S-1-5-21-\d+-\d+-\d+-\d+$')]
    [string]$ReadersSid,

    [ValidateNotNullOrEmpty()]
    [string]$Readers
)

Set-StrictMode -Version 3
$ErrorActionPreference = 'Stop'

function New-ArchiveFolder {
    param([string]$Folder)
    Assert-NotLink $Folder
    if (Test-Path -LiteralPath $Folder) {
        if (-not (Test-Path -LiteralPath $Folder -PathType Container)) { throw "$Folder exists and is not a folder." }
    } else {
        New-Folder $Folder
        Write-Output "Made $Folder."
    }
    Assert-AdminsOnly $Folder
}

# Moves the file into a folder of the archive (made if missing), never over
# anything, and checks that it kept its owner $Owner: a copy would be owned
# anew by whoever runs this, and its maker lost.
function Move-ToArchive {
    param([string]$Source, [string]$Folder, [string]$Target, [string]$Owner, [string]$Done)
    New-ArchiveFolder $Folder
    if (Test-Path -LiteralPath $Target) {
        throw "$Target exists already ($Done earlier?): nothing was moved. Move that one elsewhere first; a copy named otherwise is never counted."
    }
    Move-Exclusive $Source $Target
    try {
        $now = Get-Owner $Target
    } catch {
        throw "$Target was moved, but its owner can no longer be read ($($_.Exception.Message)): its rights may shut administrators out. $script:NeverTakeOwnership"
    }
    if ($now -ne $Owner) {
        throw "$Target was moved, but its owner changed on the way ($Owner before): it was copied, not moved. Check its maker by hand."
    }
}

# Whether whoever runs this can read the domain's Deleted Objects: '' when
# the container and a search in it are read without error, else why not.
# Without that right a search for a deleted account finds nothing, and
# nothing found would prove nothing.
function Get-DeletedObjectsProblem {
    try {
        $container = (Get-ADDomain).DeletedObjectsContainer
        if (-not $container) { return 'the domain names no Deleted Objects container' }
        $found = @(Get-ADObject -Identity $container -IncludeDeletedObjects -ErrorAction Stop)
        if ($found.Count -ne 1) { return "$container could not be read" }
        [void](Get-ADObject -SearchBase $container -IncludeDeletedObjects -Filter 'isDeleted -eq $true' -ResultSetSize 1 -ErrorAction Stop)
        $script:DeletedObjects = $container
        return ''
    } catch {
        return $_.Exception.Message
    }
}

# A deleted object's verdict: only a computer account of the computer's own
# name (as renamed) is the computer's old account.
function Get-DeletedVerdict {
    param([object]$Object, [string]$Owner, [string[]]$Accounts)
    $properties = $Object.PSObject.Properties
    $sam = ''
    if ($properties['sAMAccountName']) { $sam = [string]$properties['sAMAccountName'].Value }
    $class = [string]$Object.ObjectClass
    if ($class -eq 'computer' -and $Accounts -contains $sam) {
        return @{ Reason = ''; Maker = "the computer's deleted account $sam ($Owner)" }
    }
    return @{ Reason = "made by the deleted $class account $sam ($Owner), not by $($Accounts -join ' or ')"; Maker = $sam }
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
    if ($object.Count -gt 1) {
        return @{ Reason = "made by $Owner, which $($object.Count) objects of Active Directory bear"; Maker = $Owner }
    }
    if ($object.Count -eq 1) {
        $properties = $object[0].PSObject.Properties
        $deleted = $properties['isDeleted'] -and $properties['isDeleted'].Value
        if ($deleted) { return (Get-DeletedVerdict $object[0] $Owner $accounts) }
        return @{ Reason = "made by $($object[0].DistinguishedName) ($Owner), not by $($accounts -join ' or ')"; Maker = $Owner }
    }
    $named = $true
    try {
        $label = Get-AccountName $Owner
    } catch {
        $named = $false
        $label = $Owner
    }
    if ($named) { return @{ Reason = "made by $label ($Owner), not by $($accounts -join ' or ')"; Maker = $label } }
    # No lookup names the owner. A rejoined computer's old account, deleted
    # so long ago that even its deleted object is gone, looks like this; so
    # does, to anyone who cannot read Deleted Objects, an account that a user
    # added (ms-DS-MachineAccountQuota), planted the file with and deleted.
    # Only an account of this domain, and only with -Rejoined and proof.
    $domainSid = (Get-ADDomain).DomainSID.Value
    if (-not $Owner.StartsWith("$domainSid-") -or $Owner -notmatch '-\d{4,}$') {
        return @{ Reason = "made by $Owner, which no lookup names and which is not an account that this domain made for a user or computer"; Maker = $Owner }
    }
    $unnamed = "made by $Owner, an account of this domain that no lookup names"
    if (-not $Rejoined) {
        return @{ Reason = "$unnamed. If it was $Name's own account, since deleted (the computer retired, or rejoined to the domain), run this again as a domain administrator, who can read the domain's Deleted Objects where that account is found; after the tombstone lifetime (180 days by default), once it is gone from them too, as a domain administrator with -Rejoined"; Maker = $Owner }
    }
    $problem = Get-DeletedObjectsProblem
    if ($problem) {
        return @{ Reason = "$unnamed, and the domain's Deleted Objects, which would prove that it was $Name's old account, could not be read ($problem). Run this again with -Rejoined as a domain administrator"; Maker = $Owner }
    }
    $object = @(Get-ADObject -SearchBase $script:DeletedObjects -IncludeDeletedObjects -Filter "objectSid -eq '$Owner'" -Properties 'sAMAccountName')
    if ($object.Count -gt 1) {
        return @{ Reason = "made by $Owner, which $($object.Count) deleted objects bear"; Maker = $Owner }
    }
    if ($object.Count -eq 1) { return (Get-DeletedVerdict $object[0] $Owner $accounts) }
    return @{ Reason = ''; Maker = "an account of this domain that neither a lookup nor the Deleted Objects name ($Owner), taken as the old account of $Name, rejoined (-Rejoined)" }
}

# The archive's parts and the reports, as a summary should read them: the
# old files first, older periods before later ones, each computer counting
# by its last row.
function Write-Summary {
    $paths = @()
    foreach ($folder in @($keptFolder, $refusedFolder)) {
        if (Test-Path -LiteralPath $folder -PathType Container) { $paths += "$folder\" }
    }
    $paths += @(Get-ArchivedPeriodPaths $Archive '')
    $report = Join-Path $Reports 'cd-check.csv'
    if (Test-Path -LiteralPath $report -PathType Leaf) { $paths += $report }
    $folder = Join-Path $Reports 'computers'
    if (Test-Path -LiteralPath $folder -PathType Container) { $paths += "$folder\" }
    Write-SummaryCommand $paths
}

try {
    # The helpers that the file server's scripts share, from this script's
    # own folder.
    $module = Join-Path $PSScriptRoot 'kestrum-fileserver.psm1'
    if (-not (Test-Path -LiteralPath $module -PathType Leaf)) { throw "$module is missing: keep this script beside it, as in the zip." }
    Import-Module -Name $module -Force -ErrorAction Stop

    $readSid = Resolve-ReadersSid $ReadersSid $Readers
    $Reports = Get-FullFolderPath $Reports '-Reports'
    $Archive = Get-FullFolderPath $Archive '-Archive'
    Assert-ArchiveApart $Reports $Archive
    if ($RenamedTo -and $RenamedTo -eq $Name) { throw '-RenamedTo names the computer''s new name; it is the same as -Name.' }
    if (-not (Test-PlainName "$Name.csv")) {
        throw "$Name.csv is a device's name to Windows (CON, NUL, COM1 and the like): nothing here can act on it by its path, and nothing was changed. Move it by hand through its \\?\ path, keeping its owner, in a command prompt as administrator: move ""\\?\$Reports\computers\$Name.csv"" ""\\?\$Archive\refused\$Name-device.refused.csv"" (make that folder first if it is missing; never take ownership of the file)."
    }
    # What to tell whoever finds a file that shuts administrators out.
    $script:NeverTakeOwnership = 'Never take ownership of it (takeown, icacls /setowner): that erases who made it, and a file that an administrator owns is taken as made by an administrator, so as this computer''s. Move it out by hand (move needs only the folder''s rights) to a folder of the archive, and look into the computer or account that made it.'

    Assert-NotLink (Join-Path $Reports 'computers')
    $source = Join-Path (Join-Path $Reports 'computers') "$Name.csv"
    $keptFolder = Join-Path $Archive 'computers'
    $refusedFolder = Join-Path $Archive 'refused'
    $kept = Join-Path $keptFolder "$Name.csv"
    # Refused as NAME.refused.csv, which no summary counts as NAME's own:
    # as NAME.csv, a summary that names the refused folder would count it
    # wherever its owner is trusted (a named domain user, say).
    $refusedFile = Join-Path $refusedFolder "$Name.refused.csv"

    # A file refused earlier is judged again first (by a domain
    # administrator, say, or with -Rejoined): it kept its owner in the
    # archive, where only administrators write. The computer may have made
    # its new file meanwhile; that one is left alone.
    $from = $source
    $again = $false
    if ((Test-Path -LiteralPath $refusedFile) -and -not (Test-Path -LiteralPath $kept)) {
        $from = $refusedFile
        $again = $true
    } elseif (-not (Test-Path -LiteralPath $source)) {
        if (Test-Path -LiteralPath $kept) {
            Write-Output "$source is not there, and $kept is: it was set aside already. Nothing was changed."
            Write-Summary
            exit 0
        }
        throw "$source does not exist: nothing to set aside."
    }
    $item = Get-Item -LiteralPath $from -Force
    if ($item.PSIsContainer -or ($item.Attributes -band [IO.FileAttributes]::ReparsePoint)) {
        throw "$from is not a plain file: look into it by hand."
    }

    # The archive, made if missing, and only the administrators'.
    if (Test-Path -LiteralPath $Archive) {
        Assert-AdminsOnly $Archive
    } else {
        New-Archive $Archive $readSid
        Write-Output "Made the archive $Archive. Share it to the readers and administrators only, never to the computers."
    }
    if ($again) {
        Assert-AdminsOnly $refusedFolder
        Write-Output "$refusedFile was refused earlier: its maker is judged again, and $source is left as it is."
    }

    try {
        $owner = Get-Owner $from
    } catch {
        throw "The owner of $from cannot be read ($($_.Exception.Message)): its maker may have given it rights that shut administrators out. Nothing was moved. $script:NeverTakeOwnership"
    }
    $verdict = Get-Verdict $owner
    if ($verdict.Reason) {
        if ($again) {
            Write-Summary
            $spare = Split-Path -Leaf (Get-RefusedPath $refusedFolder "$Name.csv")
            throw "$refusedFile stays refused: it was $($verdict.Reason). Nothing was changed. To set aside $source instead, first rename the refused file where it is (Rename-Item -LiteralPath $(Format-Argument $refusedFile) -NewName $spare, say: a summary that names $refusedFolder\ still lists its cd-release rows apart)."
        }
        # Never over an earlier refused file of this name (one refused while
        # ARCHIVE\computers\NAME.csv was there, say).
        $refusedFile = Get-RefusedPath $refusedFolder "$Name.csv"
        Move-ToArchive $source $refusedFolder $refusedFile $owner 'refused'
        try {
            Invoke-Icacls @($refusedFile, '/reset')
        } catch {
            throw "$source was refused (it was $($verdict.Reason)) and moved to $refusedFile, its owner kept, but its rights could not be reset ($($_.Exception.Message)): its maker may have shut administrators out. $script:NeverTakeOwnership"
        }
        Write-Warning "Refused: $source was $($verdict.Reason). It is now $refusedFile, with the archive's rights and its owner kept: a summary that names $refusedFolder\ counts it for no computer and lists its cd-release rows apart. See who made it (dir /q) and look into that computer."
        Write-Summary
        throw "$Name.csv was refused (see above)."
    }

    Move-ToArchive $from $keptFolder $kept $owner 'set aside'
    # The maker was checked: the file is now the administrators'.
    Reset-ToAdministrators $kept
    Write-Output "Set aside $from as $kept, made by $($verdict.Maker); it is the administrators' now, and counts as $Name's where a summary names $keptFolder\ before the computers' folder."
    Write-Output 'In the strict way (b), run kestrum-strict-files.ps1 now to make the computer''s new file.'
    Write-Summary
    exit 0
} catch {
    $Host.UI.WriteErrorLine("kestrum-set-aside: $($_.Exception.Message)")
    exit 1
}
