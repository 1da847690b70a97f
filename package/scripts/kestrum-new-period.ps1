#Requires -Version 5.1
#Requires -RunAsAdministrator
#Requires -Modules ActiveDirectory
<#
.SYNOPSIS
Starts a new period: moves the report or the computers' folder (-Layout)
into the archive, takes the computers' rights from it, and makes it anew.

.DESCRIPTION
Run on the file server, in Windows PowerShell run as administrator. In this
order, stopping at the first failure:

1. Checks, before anything is moved, that the reports folder is as
   kestrum-setup-reports.ps1 makes it (owned by an administrator, not
   inheriting, Administrators and SYSTEM full control and the readers given
   read, nothing else), and that the computers' group is the one the old
   report or computers' folder that -Layout makes anew grants (see
   -ComputersSid). Checks the archive folder (-Archive): it must give
   nobody but administrators more than read, and be on the reports' volume:
   no folder of either path, nor any folder this script uses in them, may
   be a link or mount point. A missing archive is made with Administrators
   and SYSTEM full control and the readers read, inheritance removed.
2. Makes ARCHIVE\PERIOD, which must not exist or be empty (see -Resume).
3. Moves only what -Layout makes anew, never over anything:
   REPORTS\cd-check.csv to ARCHIVE\PERIOD\cd-check.csv (Shared), or the
   folder REPORTS\computers to ARCHIVE\PERIOD\computers (OwnFiles, Strict).
   The other one, when there, stays as it is, in use by its computers: each
   layout is a run of its own, with a -Period of its own. A file in use is
   tried again for 30 seconds; Windows moves no file held open, nor a folder
   with one in it, so then the message lists the files held open through a
   share, with the Close-SmbOpenFile command that closes them. A failure
   here stops before anything is made anew.
4. The archived report or folder loses its own rights (computers can no
   longer append) and takes the archive's; Administrators own it.
5. Each file of the archived computers' folder goes to Administrators only
   when its owner is that computer's own account (NAME$ in Active Directory,
   compared by SID, so that a look-alike account NAME.X$ is not it; or a
   deleted computer account of that name, found in Deleted Objects) or an
   administrator. Any other file, one whose owner no lookup names (a
   rejoined computer's old account looks like that, but so does an account
   that a user added and deleted), and anything that is not NAME.csv, is
   moved to ARCHIVE\PERIOD\refused as NAME.refused.csv (NAME.refused-2.csv
   and on when that is taken; a name not ending in .csv gets .refused after
   it), keeps its owner, and is listed. A summary that names that folder
   counts those files for no computer (a name before .csv that holds a dot
   is never a computer's own) and lists their cd-release rows apart (exit
   status 2). A file whose rights shut administrators out is refused so
   too, its rights left as they are: never take ownership of it (takeown,
   icacls /setowner), which erases who made it. A name that Windows reads
   as another (one ending in a dot or a space, or a device name such as
   CON.csv or NUL) is left where it is and listed, to be moved by hand
   through its \\?\ path; it stops nothing.
6. Only then makes the new report or computers' folder (-Layout), through
   kestrum-setup-reports.ps1 -NoShare, which must be beside this script.
7. Writes what it did, and when (UTC), to ARCHIVE\PERIOD\kestrum-new-period.txt
   and prints the summary command that reads, in this order, the archive's
   parts that exist (ARCHIVE\computers\, the files kestrum-set-aside.ps1 set
   aside, counted as their computers'; ARCHIVE\refused\; then each period
   archived earlier, oldest first, and ARCHIVE\PERIOD last, each as
   refused\, cd-check.csv and computers\), then the new report and
   computers' folder, each by the share of this server that holds it (a
   local path where none does). Each computer counts by its last row in the
   order read, so the periods are ordered by the time that each one's
   kestrum-new-period.txt records; where it records none that can be read,
   by the month its name gives (yyyy-MM), else by when that file was made,
   with a warning.

Exit status 0 when done, 1 on any failure (a message says what was done and
what to do). Files refused are listed, and do not fail the script. A name
left in place (see 5.) makes the exit status 1 once the new period is
made and recorded: move it by hand before running the summary, and do not
run this script again for it. A run that stopped after moving something
says so: run it again with -Resume at once, since until then computers
cannot write.

Rights needed: a member of the file server's Administrators, elevated, and
the ActiveDirectory module (Remote Server Administration Tools). Reading
deleted accounts needs a domain administrator; without it a deleted
computer's file is refused and listed.

It needs kestrum-fileserver.psm1, the helpers that the file server's
scripts share, in its own folder, as the zip has them; without it, it stops
with a message before it changes anything.

.PARAMETER Reports
The reports folder, an absolute local path such as D:\Reports.

.PARAMETER Archive
The archive folder, an absolute local path on the same disk, such as
D:\Archive; not inside the reports folder, nor it inside the archive.

.PARAMETER Period
The name of the period's folder in the archive, such as 2026-12.

.PARAMETER Layout
What to archive and make anew: Shared (the report), OwnFiles or Strict (the
computers' folder in way (a) or (b)), as kestrum-setup-reports.ps1 -Layout.
Only that one is moved: a reports folder that holds both the report and the
computers' folder needs a run for each, each with a -Period of its own.

.PARAMETER ReadersSid
The readers' group by SID, as given to kestrum-setup-reports.ps1 (the
script stops before moving anything when the reports folder's readers
differ).

.PARAMETER Readers
The readers' group by name, looked up once to its SID; a group of the
domain, not a well-known or built-in one.

.PARAMETER ComputersSid
The computers' group by SID, given to kestrum-setup-reports.ps1 for the new
report or folder. Left out, it is the group that the old report or the old
computers' folder (the one -Layout makes anew) grants, by its own entry,
when that is Domain Computers (DomainSID-515), or Domain Computers when it
grants no group (way (b)): when the old ones grant another group, the
script stops before moving anything and asks for -ComputersSid, that
group's SID to keep it or another to change it. With -Resume after the
move, when the old rights are gone, give it for -Layout Shared or OwnFiles
as the run that stopped had it.

.PARAMETER Resume
Goes on after an earlier run that stopped halfway (a file in use, say):
what it moved already stays in ARCHIVE\PERIOD, and the rest is done. Run it
at once: until then computers cannot write. An empty report or computers'
folder that the run that stopped made anew is kept, and finished by
kestrum-setup-reports.ps1.

.EXAMPLE
.\kestrum-new-period.ps1 -Reports D:\Reports -Archive D:\Archive -Period 2026-12 -Layout OwnFiles -Readers 'CORP\CD Check Readers'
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
    [ValidatePattern('^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$')]
    [string]$Period,

    [Parameter(Mandatory = $true)]
    [ValidateSet('Shared', 'OwnFiles', 'Strict')]
    [string]$Layout,

    [ValidatePattern('^S-1-5-21-\d+-\d+-\d+-\d+$')]
    [string]$ReadersSid,

    [ValidateNotNullOrEmpty()]
    [string]$Readers,

    [ValidatePattern('^S-1-5-21-\d+-\d+-\d+-\d+$')]
    [string]$ComputersSid,

    [switch]$Resume
)

Set-StrictMode -Version 3
$ErrorActionPreference = 'Stop'

$AdministratorsSid = 'S-1-5-32-544'
$SystemSid = 'S-1-5-18'
$CreatorOwnerSid = 'S-1-3-0'
$OwnerRightsSid = 'S-1-3-4'
# Masks as Windows stores them: F and RX.
$FullMask = 0x1F01FF
$ReadMask = 0x1200A9
$Log = New-Object System.Collections.Generic.List[string]
# Set once this run has moved something, or goes on after a run that did:
# until the new report or folder is made, computers cannot write.
$script:Halfway = $false
$ResumeCommand = ''

# Strings sorted without duplicates, compared ordinally and ignoring case
# (SIDs and entries as Get-EntryKey writes them), so that two lists can be
# compared as sets.
function Get-SortedUnique {
    param([string[]]$Values)
    $set = New-Object 'System.Collections.Generic.SortedSet[string]' ([StringComparer]::OrdinalIgnoreCase)
    foreach ($value in @($Values)) { [void]$set.Add($value) }
    return , ([string[]]@($set))
}

function Write-Step {
    param([string]$Text)
    $Log.Add($Text)
    Write-Output $Text
}

# The computers' SIDs by account name (NAME$), read once: one query for
# the domain rather than one for each file.
$script:ComputerSids = $null
function Get-ComputerSid {
    param([string]$Name)
    if ($null -eq $script:ComputerSids) {
        $script:ComputerSids = @{}
        foreach ($computer in @(Get-ADComputer -Filter '*')) {
            $script:ComputerSids[$computer.SamAccountName.ToUpperInvariant()] = $computer.SID.Value
        }
    }
    $key = "$Name`$".ToUpperInvariant()
    if ($script:ComputerSids.ContainsKey($key)) { return $script:ComputerSids[$key] }
    return $null
}

# The account name that an owner SID had when it was deleted, with its
# class ("PC-07$ (computer)"), or $null. Only whoever can read Deleted
# Objects finds any: to others a deleted account is one that no lookup
# names, and such an owner is refused, never taken as the computer's.
function Get-DeletedAccountName {
    param([string]$Sid)
    $found = @(Get-ADObject -Filter "objectSid -eq '$Sid'" -IncludeDeletedObjects -Properties 'sAMAccountName', 'isDeleted')
    if ($found.Count -ne 1) { return $null }
    $properties = $found[0].PSObject.Properties
    if (-not $properties['isDeleted'] -or -not $properties['isDeleted'].Value) { return $null }
    if (-not $properties['sAMAccountName']) { return $null }
    return "$([string]$properties['sAMAccountName'].Value) ($([string]$found[0].ObjectClass))"
}

# Why a computer's archived file may not be given to Administrators; $null
# when its owner is its own computer's account or an administrator.
function Get-Refusal {
    param([string]$Item, [string]$Name)
    try {
        $owner = Get-Owner $Item
    } catch {
        return "its owner could not be read, its rights may shut administrators out: $($_.Exception.Message)"
    }
    if (Test-Administrative $owner) { return $null }
    $own = Get-ComputerSid $Name
    if ($own -and $own -eq $owner) { return $null }
    # A deleted computer account of that very name is the computer's old
    # one (a rejoined computer's); an account that no lookup names at all
    # is refused: a user may add a computer account, plant the file with it
    # and delete it.
    $deleted = Get-DeletedAccountName $owner
    if ($deleted -and $deleted -eq "$Name`$ (computer)") { return $null }
    if ($deleted) { return "made by the deleted account $deleted, not by $Name" }
    try {
        $label = Get-AccountName $owner
    } catch {
        return "made by $owner (an account no lookup names), not by ${Name}'s own account: this script never takes such a file as the computer's, and finds a deleted account only for whoever can read Deleted Objects (a domain administrator)"
    }
    return "made by $label, not by ${Name}'s own account"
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
    # kestrum-set-aside.ps1 keeps its files in ARCHIVE\computers and
    # ARCHIVE\refused: no period may be either.
    if (@('computers', 'refused') -contains $Period) {
        throw "-Period $Period is the name of a folder that kestrum-set-aside.ps1 keeps in the archive: choose another name, such as 2026-12."
    }
    if (-not (Test-PlainName $Period)) {
        throw "-Period $Period is a device's name to Windows (CON, NUL, COM1 and the like): choose another name, such as 2026-12."
    }
    $setup = Join-Path $PSScriptRoot 'kestrum-setup-reports.ps1'
    if (-not (Test-Path -LiteralPath $setup -PathType Leaf)) {
        throw "$setup is missing: keep this script beside it, as in the zip."
    }
    if (-not (Test-Path -LiteralPath $Reports -PathType Container)) { throw "The reports folder $Reports does not exist." }

    # The new report is made by kestrum-setup-reports.ps1, which refuses a
    # reports folder whose readers, owner, inheritance or entries differ
    # from its own: find that out before anything is moved, not after.
    $folderAcl = Get-Acl -LiteralPath $Reports
    $folderRules = @($folderAcl.GetAccessRules($true, $false, [System.Security.Principal.SecurityIdentifier]))
    $folderReaders = Get-SortedUnique @($folderRules | Where-Object { -not (Test-Administrative $_.IdentityReference.Value) } |
        ForEach-Object { $_.IdentityReference.Value })
    $givenReaders = @()
    if ($readSid) { $givenReaders = @($readSid) }
    if (($folderReaders -join ',') -ne ($givenReaders -join ',')) {
        throw "The reports folder $Reports gives rights to $(if ($folderReaders.Count) { $folderReaders -join ', ' } else { 'nobody but administrators' }), but the readers given are $(if ($readSid) { $readSid } else { 'none' }): give the readers that kestrum-setup-reports.ps1 was given. Nothing was changed."
    }
    $folderProblems = @()
    $folderOwner = $folderAcl.GetOwner([System.Security.Principal.SecurityIdentifier]).Value
    if (-not (Test-Administrative $folderOwner)) { $folderProblems += "it is owned by $(Get-Name $folderOwner), not by an administrator" }
    if (-not $folderAcl.AreAccessRulesProtected) { $folderProblems += 'it inherits rights from its parent' }
    $expectedKeys = @((Get-EntryKey $AdministratorsSid $FullMask 3 0), (Get-EntryKey $SystemSid $FullMask 3 0))
    if ($readSid) { $expectedKeys += (Get-EntryKey $readSid $ReadMask 3 0) }
    $foundKeys = Get-SortedUnique @($folderRules | ForEach-Object {
            $key = Get-EntryKey $_.IdentityReference.Value ([int]$_.FileSystemRights) ([int]$_.InheritanceFlags) ([int]$_.PropagationFlags)
            if ($_.AccessControlType -ne [System.Security.AccessControl.AccessControlType]::Allow) { "deny $key" } else { $key }
        })
    $expectedKeys = Get-SortedUnique $expectedKeys
    if (($foundKeys -join '; ') -ne ($expectedKeys -join '; ')) {
        $folderProblems += "its own entries are $(if ($foundKeys.Count) { $foundKeys -join '; ' } else { 'none' }), where kestrum-setup-reports.ps1 gives $($expectedKeys -join '; ')"
    }
    if ($folderProblems.Count -ne 0) {
        throw "The reports folder $Reports is not as kestrum-setup-reports.ps1 makes it: $($folderProblems -join '; '). It would refuse to make the new report or folder there after the moves, so nothing was moved. Run kestrum-setup-reports.ps1 -Path $(Format-Argument $Reports) -Layout $Layout -NoShare with the readers given, which changes nothing that exists, to see the differences and the icacls commands that mend them. Nothing was changed."
    }

    $periodFolder = Join-Path $Archive $Period
    $marker = Join-Path $periodFolder 'kestrum-new-period.txt'
    $sourceReport = Join-Path $Reports 'cd-check.csv'
    $sourceFolder = Join-Path $Reports 'computers'
    $archivedReport = Join-Path $periodFolder 'cd-check.csv'
    $archivedFolder = Join-Path $periodFolder 'computers'
    $refusedFolder = Join-Path $periodFolder 'refused'
    # Only what -Layout makes anew is moved: a half moved and not made anew
    # would leave its computers unable to write while this ended well.
    if ($Layout -eq 'Shared') {
        $layoutSource = $sourceReport
        $layoutTarget = $archivedReport
        $otherSource = $sourceFolder
    } else {
        $layoutSource = $sourceFolder
        $layoutTarget = $archivedFolder
        $otherSource = $sourceReport
    }
    if (-not (Test-Path -LiteralPath $layoutSource) -and -not (Test-Path -LiteralPath $layoutTarget)) {
        throw "$layoutSource is not there to archive (-Layout $Layout archives and makes anew only it): nothing was changed. Give the -Layout that the reports folder has."
    }

    # The computers' group, as kestrum-setup-reports.ps1 was given it: the
    # old report or computers' folder grants it by an entry of its own (a
    # strict folder grants none). A default that differed would hand the new
    # ones to another group unseen, so it must then be given.
    $defaultSid = "$((Get-ADDomain).DomainSID.Value)-515"
    $oldGroups = [ordered]@{}
    foreach ($where in @($layoutSource, $layoutTarget)) {
        if (-not (Test-Path -LiteralPath $where)) { continue }
        foreach ($rule in (Get-Acl -LiteralPath $where).GetAccessRules($true, $false, [System.Security.Principal.SecurityIdentifier])) {
            $sid = $rule.IdentityReference.Value
            if ($rule.AccessControlType -ne [System.Security.AccessControl.AccessControlType]::Allow -or (Test-Administrative $sid) -or
                $sid -eq $CreatorOwnerSid -or $sid -eq $OwnerRightsSid) { continue }
            if (-not $oldGroups.Contains($sid)) { $oldGroups[$sid] = $where }
        }
    }
    $old = @($oldGroups.Keys)
    $described = (@($old | ForEach-Object { "$(Get-Name $_) ($_, on $($oldGroups[$_]))" }) -join '; ')
    if ($ComputersSid) {
        if ($old.Count -ne 0 -and ($old.Count -ne 1 -or $old[0] -ne $ComputersSid)) {
            Write-Step "The computers' group changes with this period: the old ones grant $described; the new ones are made for $(Get-Name $ComputersSid) ($ComputersSid), as -ComputersSid says."
        }
    } elseif ($old.Count -gt 1) {
        throw "The old report and folder grant more than one group: $described. Give -ComputersSid, the SID of the group the new ones are for. Nothing was changed."
    } elseif ($old.Count -eq 1 -and $old[0] -ne $defaultSid) {
        throw "The old ones grant the computers' group $described, not Domain Computers ($defaultSid), for which the new ones would be made without -ComputersSid. Give -ComputersSid $($old[0]) to keep that group, or another group's SID to change it. Nothing was changed."
    } elseif ($old.Count -eq 0 -and $Resume -and $Layout -ne 'Strict') {
        throw "With -Resume the old report and folder may have lost their rights already, so their computers' group cannot be read: give -ComputersSid as the run that stopped had it (its output said ""Computers: ...""; Domain Computers is $defaultSid). Nothing was changed."
    } else {
        $ComputersSid = $defaultSid
    }
    if ($ComputersSid -match '-(500|512|513|514|519)$') {
        throw "-ComputersSid $ComputersSid is an administrators', users' or guests' group: give the group of the computers. Nothing was changed."
    }
    if ($readSid -and $readSid -eq $ComputersSid) { throw 'The readers and the computers must be two groups. Nothing was changed.' }
    Write-Step "Computers: $(Get-Name $ComputersSid) ($ComputersSid)."

    # What to run when a run stops after it moved something.
    $ResumeCommand = ".\kestrum-new-period.ps1 -Reports $(Format-Argument $Reports) -Archive $(Format-Argument $Archive) -Period $Period -Layout $Layout"
    if ($readSid) { $ResumeCommand += " -ReadersSid $readSid" }
    $ResumeCommand += " -ComputersSid $ComputersSid -Resume"

    # 1. The archive.
    if (Test-Path -LiteralPath $Archive) {
        if (-not (Test-Path -LiteralPath $Archive -PathType Container)) { throw "$Archive exists and is not a folder." }
        Assert-AdminsOnly $Archive
        Write-Output "Found the archive $Archive."
    } else {
        New-Archive $Archive $readSid
        Write-Step "Made the archive $Archive (Administrators and SYSTEM full control, readers read). Share it to the readers and administrators only, never to the computers."
    }

    # 2. The period's folder, and what is moved into it: plain folders and
    # files only, never a link or mount point.
    foreach ($where in @($periodFolder, $archivedFolder, $archivedReport, $refusedFolder, $sourceFolder, $sourceReport)) {
        Assert-NotLink $where
    }
    # What this layout's run puts there: a run that stopped with another
    # -Layout is not finished by this one.
    if ($Layout -eq 'Shared') { $ours = @('cd-check.csv') } else { $ours = @('computers', 'refused') }
    if (Test-Path -LiteralPath $periodFolder) {
        if (-not (Test-Path -LiteralPath $periodFolder -PathType Container)) { throw "$periodFolder exists and is not a folder." }
        if (Test-Path -LiteralPath $marker) {
            throw "$periodFolder was archived already ($marker says what was done); nothing was changed. Choose another -Period."
        }
        $there = @(Get-ChildItem -LiteralPath $periodFolder -Force)
        if ($there.Count -ne 0) {
            $names = ($there | ForEach-Object { $_.Name }) -join ', '
            foreach ($item in $there) {
                if ($ours -notcontains $item.Name) { throw "$periodFolder holds $($item.Name), which this script does not make with -Layout ${Layout}: nothing was changed. Choose another -Period, or, for a run that stopped halfway, give its -Layout." }
            }
            if (-not $Resume) {
                throw "$periodFolder holds $names but not kestrum-new-period.txt: an earlier run of this script moved them and stopped halfway. Nothing was changed. Run it again with -Resume, at once: until then computers cannot write. $ResumeCommand"
            }
            $script:Halfway = $true
            Write-Output "Going on in $periodFolder, which holds: $names."
        } else {
            Write-Output "Found the empty folder $periodFolder."
        }
    } else {
        New-Folder $periodFolder
    }
    Assert-AdminsOnly $periodFolder

    # 3. The moves, before anything is made anew.
    $pairs = @(@{ Source = $layoutSource; Target = $layoutTarget; Folder = ($Layout -ne 'Shared'); Keep = $false })
    if (Test-Path -LiteralPath $otherSource) {
        Write-Step "$otherSource is left as it is, in use by its computers: -Layout $Layout archives and makes anew only $layoutSource. Archive it with a run of its own, with its -Layout and a -Period of its own."
    }
    foreach ($pair in $pairs) {
        if (-not ((Test-Path -LiteralPath $pair.Source) -and (Test-Path -LiteralPath $pair.Target))) { continue }
        # A run that stopped in kestrum-setup-reports.ps1 left the new one,
        # still empty: it holds nothing to archive, and is finished below.
        $item = Get-Item -LiteralPath $pair.Source -Force
        if ($Resume -and $pair.Folder -eq [bool]$item.PSIsContainer -and -not ($item.Attributes -band [IO.FileAttributes]::ReparsePoint) -and
            ((-not $item.PSIsContainer -and $item.Length -eq 0) -or ($item.PSIsContainer -and @(Get-ChildItem -LiteralPath $pair.Source -Force).Count -eq 0))) {
            $pair.Keep = $true
            Write-Output "$($pair.Source) is empty and $($pair.Target) is archived: it is the new one that the run that stopped made, and is kept."
            continue
        }
        throw "Both $($pair.Source) and $($pair.Target) exist: nothing more was moved. If the one in the reports is new, this period is archived already."
    }
    foreach ($pair in $pairs) {
        if ($pair.Keep -or -not (Test-Path -LiteralPath $pair.Source)) { continue }
        if ($pair.Folder -ne (Test-Path -LiteralPath $pair.Source -PathType Container)) {
            throw "$($pair.Source) is not the $(if ($pair.Folder) { 'folder' } else { 'file' }) it should be: nothing more was moved."
        }
        Move-Exclusive $pair.Source $pair.Target $pair.Folder
        $script:Halfway = $true
        Write-Step "Moved $($pair.Source) to $($pair.Target)."
    }
    $hasReport = ($Layout -eq 'Shared') -and (Test-Path -LiteralPath $archivedReport -PathType Leaf)
    $hasFolder = ($Layout -ne 'Shared') -and (Test-Path -LiteralPath $archivedFolder -PathType Container)
    if (-not $hasReport -and -not $hasFolder) {
        throw "$layoutTarget is not the $(if ($Layout -eq 'Shared') { 'file' } else { 'folder' }) it should be: look into it by hand."
    }

    # 4. and 5. The archived rights and makers.
    if ($hasReport) {
        # A shared report's maker vouches for no row: any computer appends.
        Reset-ToAdministrators $archivedReport
        Write-Step "The archived report $archivedReport now has the archive's rights only."
    }
    $refused = New-Object System.Collections.Generic.List[string]
    $leftInPlace = New-Object System.Collections.Generic.List[string]
    $given = 0
    if ($hasFolder) {
        Reset-ToAdministrators $archivedFolder
        foreach ($item in @(Get-ChildItem -LiteralPath $archivedFolder -Force)) {
            if (-not (Test-PlainName $item.Name)) {
                # Its path names another file or a device: nothing here
                # acts on it, and nothing about it stops the run.
                if (-not (Test-Path -LiteralPath $refusedFolder)) { New-Folder $refusedFolder }
                $number = $leftInPlace.Count + 1
                while (Test-Path -LiteralPath (Join-Path $refusedFolder "left-in-place-$number.refused.csv")) { $number++ }
                $leftInPlace.Add("""$($item.FullName)"" (its name ends in a dot or a space, or is a device's, such as CON or NUL: Windows would read its path as another file's or a device's). It was left where it is, its rights and owner as they were. Move it by hand, keeping its owner, in a command prompt as administrator: move ""\\?\$($item.FullName)"" ""\\?\$refusedFolder\left-in-place-$number.refused.csv"" (never take ownership of it: that erases who made it).")
                continue
            }
            if ($item.PSIsContainer -or ($item.Attributes -band [IO.FileAttributes]::ReparsePoint)) {
                $why = 'not a plain file'
            } elseif ($item.Name -match '^([A-Za-z0-9_-]{1,15})\.csv$') {
                $why = Get-Refusal $item.FullName $Matches[1]
            } else {
                $why = 'not named as a computer''s own report (NAME.csv)'
            }
            if ($why) {
                if (-not (Test-Path -LiteralPath $refusedFolder)) { New-Folder $refusedFolder }
                $target = Get-RefusedPath $refusedFolder $item.Name
                Move-Exclusive $item.FullName $target ([bool]$item.PSIsContainer)
                try {
                    Invoke-Icacls @($target, '/reset')
                    $refused.Add("$($item.Name): $why; moved to $target, its owner kept.")
                } catch {
                    # Its maker gave it rights that shut administrators out.
                    # Taking ownership would open it, and make it look made
                    # by an administrator: it stays as it is, refused.
                    $refused.Add("$($item.Name): $why; moved to $target, its owner kept, but its rights could not be reset ($($_.Exception.Message)): its maker may have shut administrators out. Never take ownership of it (takeown, icacls /setowner): that erases who made it, and a file owned by an administrator counts as an administrator's.")
                }
                continue
            }
            # The maker was checked: now the file is the administrators'.
            Reset-ToAdministrators $item.FullName
            $given++
        }
        Write-Step "The archived folder $archivedFolder has the archive's rights; $given file(s) given to Administrators after their makers were checked."
        foreach ($line in $refused) { Write-Step "Refused: $line" }
        foreach ($line in $leftInPlace) { Write-Step "Left in place: $line" }
    }

    # 6. The new report or folder.
    $arguments = @{ Path = $Reports; Layout = $Layout; ComputersSid = $ComputersSid; NoShare = $true }
    if ($readSid) { $arguments['ReadersSid'] = $readSid }
    & $setup @arguments
    if ($LASTEXITCODE -ne 0) {
        throw "kestrum-setup-reports.ps1 did not make the new $(if ($Layout -eq 'Shared') { 'report' } else { 'folder' }) (its message is above). The old ones are archived in $periodFolder."
    }
    $script:Halfway = $false
    Write-Step "Made the new $(if ($Layout -eq 'Shared') { 'report' } else { 'computers'' folder' }) in $Reports ($Layout)."

    # 7. The record of the run, and the summary that reads it.
    $stream = [IO.File]::Open($marker, [IO.FileMode]::CreateNew, [IO.FileAccess]::Write, [IO.FileShare]::None)
    $writer = New-Object System.IO.StreamWriter ($stream, (New-Object System.Text.UTF8Encoding $true))
    try {
        # The invariant culture: the server's own could write another time
        # separator or calendar, and the next run orders the periods by this.
        $now = [DateTime]::UtcNow.ToString("yyyy-MM-dd'T'HH:mm:ss'Z'", [Globalization.CultureInfo]::InvariantCulture)
        $writer.WriteLine("kestrum-new-period.ps1, $now, by $([Security.Principal.WindowsIdentity]::GetCurrent().Name)")
        foreach ($line in $Log) { $writer.WriteLine($line) }
    } finally {
        $writer.Dispose()
    }

    # The archive's parts first, older periods before this one, then the
    # new reports, so that each computer counts by its last row of all; the
    # refused folders are read too, their files counted for no computer and
    # their cd-release rows listed apart.
    $paths = @()
    foreach ($folder in @((Join-Path $Archive 'computers'), (Join-Path $Archive 'refused'))) {
        if (Test-Path -LiteralPath $folder -PathType Container) { $paths += "$folder\" }
    }
    $paths += @(Get-ArchivedPeriodPaths $Archive $Period)
    if (Test-Path -LiteralPath $refusedFolder -PathType Container) { $paths += "$refusedFolder\" }
    if ($hasReport) { $paths += $archivedReport }
    if ($hasFolder) { $paths += "$archivedFolder\" }
    if (Test-Path -LiteralPath $sourceReport -PathType Leaf) { $paths += $sourceReport }
    if (Test-Path -LiteralPath $sourceFolder -PathType Container) { $paths += "$sourceFolder\" }
    Write-SummaryCommand $paths
    if (Test-Path -LiteralPath $refusedFolder -PathType Container) {
        $count = @(Get-ChildItem -LiteralPath $refusedFolder -Force).Count
        if ($count -ne 0) { Write-Output "$count item(s) were refused and are in $refusedFolder (each listed when it was moved there): see who made each with dir /q, and treat a computer whose cd-release rows are there as impacted earlier until you know." }
    }
    if ($leftInPlace.Count -ne 0) {
        throw "The new period is made and recorded in ${marker}: do not run this script again for it. But $($leftInPlace.Count) item(s) were left in $archivedFolder (listed above as ""Left in place""), which a summary of that folder would read as another file or a device: move each by hand as said there before running the summary."
    }
    exit 0
} catch {
    $message = $_.Exception.Message
    if ($script:Halfway) {
        $message += " This run stopped halfway: mend that and run it again with -Resume, at once: until then computers cannot write. $ResumeCommand"
    }
    $Host.UI.WriteErrorLine("kestrum-new-period: $message")
    exit 1
}
