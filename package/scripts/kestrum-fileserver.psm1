# kestrum-fileserver.psm1: the helpers that the file server's scripts share
# (kestrum-setup-reports.ps1, kestrum-strict-files.ps1,
# kestrum-new-period.ps1 and kestrum-set-aside.ps1), so that each rule is
# written, and read, once: icacls with its exit status checked, which owners
# count as administrators, the archive's rights, moves that never overwrite,
# which names and folders they leave alone, and the summary command they
# print.
#
# Each of the four loads it from its own folder, where the zip puts it
# beside them, and stops with a message when it is not there. It is not run
# on its own: loading it changes nothing on this computer, and only the
# scripts call its functions. Every function stops with an exception on the
# first failure (never exit, which would end the administrator's whole
# PowerShell session); the script that called it says what failed and exits
# with status 1.
#
# Windows PowerShell 5.1 or later.

# A module's functions see the module's own strict mode and preferences, not
# those of the script that calls them.
Set-StrictMode -Version 3
$ErrorActionPreference = 'Stop'

$script:Icacls = Join-Path $env:SystemRoot 'System32\icacls.exe'
$script:AdministratorsSid = 'S-1-5-32-544'
$script:SystemSid = 'S-1-5-18'
# Read and execute, as Windows stores it: more than this is more than read.
$script:ReadMask = 0x1200A9
$script:RunnerSid = [Security.Principal.WindowsIdentity]::GetCurrent().User.Value
# The shares of this server while Write-SummaryCommand runs.
$script:Shares = @()
$script:Unshared = $false

function Invoke-Icacls {
    param([Parameter(Mandatory = $true)][string[]]$Arguments)
    # icacls writes its failures to stderr, which Windows PowerShell would
    # turn into a terminating error before the exit status could be read.
    $ErrorActionPreference = 'Continue'
    $output = & $script:Icacls @Arguments 2>&1 | ForEach-Object { "$_" }
    # A native command's status is always the global one, also in a module.
    $status = $global:LASTEXITCODE
    if ($status -ne 0) {
        throw ("icacls {0} failed (exit status {1}): {2}" -f ($Arguments -join ' '), $status, (($output -join ' ').Trim()))
    }
}

# A folder given as a parameter, in full and without its last \: only a
# folder below a drive's root on a local fixed disk, whose rights this
# server alone sets.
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

# Whether a full path is a folder or below it.
function Test-Inside {
    param([string]$Inner, [string]$Outer)
    return ($Inner -eq $Outer -or $Inner.StartsWith($Outer + '\', [StringComparison]::OrdinalIgnoreCase))
}

# SYSTEM, Administrators, and a domain's Administrator, Domain Admins and
# Enterprise Admins.
function Test-Administrative {
    param([string]$Sid)
    return ($Sid -eq $script:SystemSid -or $Sid -eq $script:AdministratorsSid -or $Sid -match '^S-1-5-21-\d+-\d+-\d+-(500|512|519)$')
}

# The name of a SID, for a tool that needs a name; stops when none is found.
function Get-AccountName {
    param([string]$Sid)
    try {
        return (New-Object System.Security.Principal.SecurityIdentifier $Sid).Translate([System.Security.Principal.NTAccount]).Value
    } catch {
        throw "No name was found for $Sid on this server: $($_.Exception.Message)"
    }
}

# The name of a SID for a message, or the SID said to be nameless.
function Get-Name {
    param([string]$Sid)
    try {
        return (Get-AccountName $Sid)
    } catch {
        return "$Sid (an account no lookup names)"
    }
}

function Get-Owner {
    param([string]$Target)
    return (Get-Acl -LiteralPath $Target).GetOwner([System.Security.Principal.SecurityIdentifier]).Value
}

# An argument of a command printed for PowerShell: in single quotes, so
# that neither "(OI)" nor a $ in a path is read as code.
function Format-Argument {
    param([string]$Value)
    return "'" + $Value.Replace("'", "''") + "'"
}

# The readers' SID from -ReadersSid or -Readers (a name, looked up once), or
# $null for none. Only a group of a domain: a well-known or built-in group
# reads more widely than anyone meant.
function Resolve-ReadersSid {
    param([string]$ReadersSid, [string]$Readers)
    if ($ReadersSid -and $Readers) { throw 'Give the readers either by -ReadersSid or by -Readers, not both.' }
    if ($ReadersSid) { return $ReadersSid }
    if (-not $Readers) { return $null }
    try {
        $sid = (New-Object System.Security.Principal.NTAccount $Readers).Translate([System.Security.Principal.SecurityIdentifier]).Value
    } catch {
        throw "The readers '$Readers' were not found: $($_.Exception.Message)"
    }
    if ($sid -notmatch '^S-1-5-21-\d+-\d+-\d+-\d+$') {
        throw "The readers '$Readers' are $sid, a well-known or built-in group: name a group of your domain."
    }
    return $sid
}

# An access entry as one comparable line.
function Get-EntryKey {
    param([string]$Sid, [int]$Mask, [int]$Inheritance, [int]$Propagation)
    return ('{0} 0x{1:X} inherit {2} propagate {3}' -f $Sid, $Mask, $Inheritance, $Propagation)
}

# Whether an existing file or folder is what a script leaves when it stops
# between making it and setting its rights: empty, owned by an administrator
# or by whoever runs this, denying nothing, and with no entry of its own
# that its rights do not give ($ExpectedKeys, from Get-EntryKey). Such a one
# may be finished: nothing can be in it that its rights would have kept out.
function Test-OwnHalfMade {
    param(
        [string]$Target,
        [string[]]$ExpectedKeys
    )
    $item = Get-Item -LiteralPath $Target -Force
    if ($item.Attributes -band [IO.FileAttributes]::ReparsePoint) { return $false }
    if ($item.PSIsContainer) {
        if (@(Get-ChildItem -LiteralPath $Target -Force).Count -ne 0) { return $false }
    } elseif ($item.Length -ne 0) {
        return $false
    }
    $acl = Get-Acl -LiteralPath $Target
    $owner = $acl.GetOwner([System.Security.Principal.SecurityIdentifier]).Value
    if (-not (Test-Administrative $owner) -and $owner -ne $script:RunnerSid) { return $false }
    foreach ($rule in $acl.GetAccessRules($true, $true, [System.Security.Principal.SecurityIdentifier])) {
        if ($rule.AccessControlType -ne [System.Security.AccessControl.AccessControlType]::Allow) { return $false }
        if ($rule.IsInherited) { continue }
        $key = Get-EntryKey $rule.IdentityReference.Value ([int]$rule.FileSystemRights) ([int]$rule.InheritanceFlags) ([int]$rule.PropagationFlags)
        if ($ExpectedKeys -notcontains $key) { return $false }
    }
    return $true
}

# The icacls grants of a folder that only administrators change:
# Administrators and SYSTEM full control, the readers (when given) read.
function Get-FolderGrant {
    param([string]$ReadSid)
    $grant = @("*$($script:AdministratorsSid):(OI)(CI)F", "*$($script:SystemSid):(OI)(CI)F")
    if ($ReadSid) { $grant += "*$($ReadSid):(OI)(CI)RX" }
    return $grant
}

# Gives a folder those grants alone (inheritance removed), then gives it to
# Administrators.
function Set-FolderGrant {
    param([string]$Folder, [string[]]$Grant)
    Invoke-Icacls (@($Folder, '/inheritance:r', '/grant:r') + $Grant)
    Invoke-Icacls @($Folder, '/setowner', "*$($script:AdministratorsSid)")
}

function New-Folder {
    param([string]$Folder)
    # No -Force: a folder that appeared meanwhile is an error, not reused.
    [void](New-Item -ItemType Directory -Path $Folder)
}

# A file or folder whose maker was checked, given to Administrators with
# the rights of the folder it is in. Owner first, so that its rights can be
# reset whatever the maker set on them.
function Reset-ToAdministrators {
    param([string]$Target)
    Invoke-Icacls @($Target, '/setowner', "*$($script:AdministratorsSid)")
    Invoke-Icacls @($Target, '/reset')
}

# Only administrators may change the archive: a computer that could write
# there could rewrite a period that is over, or plant an old file for any
# computer. Stops, with the icacls commands that mend it, when anyone else
# has more than read.
function Assert-AdminsOnly {
    param([string]$Folder)
    $acl = Get-Acl -LiteralPath $Folder
    $owner = $acl.GetOwner([System.Security.Principal.SecurityIdentifier]).Value
    $quoted = Format-Argument $Folder
    if (-not (Test-Administrative $owner)) {
        throw "$Folder is owned by $(Get-Name $owner), not by an administrator. Give it to Administrators (icacls $quoted /setowner *S-1-5-32-544) and run this again."
    }
    $wrong = @()
    $commands = @()
    $inherited = $false
    $readers = @()
    foreach ($rule in $acl.GetAccessRules($true, $true, [System.Security.Principal.SecurityIdentifier])) {
        $sid = $rule.IdentityReference.Value
        $mask = [int]$rule.FileSystemRights
        if ($rule.AccessControlType -ne [System.Security.AccessControl.AccessControlType]::Allow -or (Test-Administrative $sid)) { continue }
        if (($mask -band (-bnot $script:ReadMask)) -eq 0) {
            if ($rule.IsInherited -and $readers -notcontains $sid) { $readers += $sid }
            continue
        }
        $wrong += "$(Get-Name $sid) (0x$('{0:X}' -f $mask)$(if ($rule.IsInherited) { ', inherited' }))"
        if ($rule.IsInherited) {
            $inherited = $true
        } else {
            $command = "icacls $quoted /remove:g *$sid"
            if ($commands -notcontains $command) { $commands += $command }
        }
    }
    if ($wrong.Count -eq 0) { return }
    # The remedy: explicit entries removed; inherited ones cut off, the
    # administrators' and the readers' rights given on the folder itself.
    if ($inherited) {
        $grants = @((Format-Argument "*$($script:AdministratorsSid):(OI)(CI)F"), (Format-Argument "*$($script:SystemSid):(OI)(CI)F"))
        foreach ($sid in $readers) { $grants += (Format-Argument "*$($sid):(OI)(CI)RX") }
        $commands += "icacls $quoted /inheritance:r /grant:r $($grants -join ' ')"
    }
    $text = "$Folder gives $($wrong -join ', ') more than read: only administrators may change the archive. Run, in PowerShell as administrator: $($commands -join '; then ')"
    if (@(Get-ChildItem -LiteralPath $Folder -Force).Count -eq 0) {
        $text += "; or, as $Folder is empty, remove it (rd $quoted)"
    }
    throw "$text. Then run this again."
}

# Stops when a file or folder that exists is a link or mount point (a
# reparse point): a move into or out of it may cross to another volume,
# where it is a copy, made and owned anew by whoever runs this, and the
# makers of the files would be lost; or it may lead anywhere the link
# points. Read without following the link, so that one whose target is
# gone is found too.
function Assert-NotLink {
    param([string]$Target)
    try {
        $attributes = [IO.File]::GetAttributes($Target)
    } catch [System.IO.FileNotFoundException], [System.IO.DirectoryNotFoundException] {
        return
    }
    if ($attributes -band [IO.FileAttributes]::ReparsePoint) {
        throw "$Target is a link or mount point (a reparse point): the reports, the archive and every folder of theirs that these scripts use must be plain folders of one volume, since a move to another volume is a copy, owned anew by whoever runs it, and the makers of the files would be lost. Use plain folders."
    }
}

# The archive beside the reports (both full paths): neither inside the
# other, as computers may write below the reports; and on the same volume,
# as a move to another one is a copy, made and owned anew by whoever runs
# it, and the makers of the files would be lost. The same drive letter is
# not enough: a volume may be mounted on any folder of the paths.
function Assert-ArchiveApart {
    param([string]$Reports, [string]$Archive)
    if ((Test-Inside $Reports $Archive) -or (Test-Inside $Archive $Reports)) {
        throw "The archive $Archive and the reports $Reports must be two folders, neither inside the other: computers may write below the reports."
    }
    if ([IO.Path]::GetPathRoot($Reports) -ne [IO.Path]::GetPathRoot($Archive)) {
        throw "The archive $Archive must be on the disk of the reports $Reports."
    }
    foreach ($full in @($Reports, $Archive)) {
        $part = $full
        while ($part -and [IO.Path]::GetPathRoot($part) -ne $part) {
            Assert-NotLink $part
            $part = [IO.Path]::GetDirectoryName($part)
        }
    }
}

# Whether Windows opens a file by the name that a folder's listing gives.
# A name that ends in a dot or a space loses them when a path is parsed,
# and a device name (CON, NUL, COM1 and the like, with any extension) opens
# the device: a move, icacls or Get-Acl by such a path acts on another file
# (PC-07.csv for "PC-07.csv.") or on a device. A computer that may create
# files in its folder may give one such a name through the share.
function Test-PlainName {
    param([string]$Name)
    if (-not $Name -or $Name -match '[. ]$' -or $Name -match '[\x00-\x1F<>:"/\\|?*]') { return $false }
    $base = $Name.Split('.')[0].TrimEnd(' ')
    return ($base -notmatch '^(CON|PRN|AUX|NUL|CONIN\$|CONOUT\$|CLOCK\$|(COM|LPT)[0-9\u00B9\u00B2\u00B3])$')
}

# Makes the archive folder, which must not exist: the grants of a folder
# that only administrators change, checked.
function New-Archive {
    param([string]$Folder, [string]$ReadSid)
    New-Folder $Folder
    Set-FolderGrant $Folder @(Get-FolderGrant $ReadSid)
    Assert-AdminsOnly $Folder
}

# The files that clients hold open through this server's shares at $Path
# or below it, as sentences for a message: who holds each, and the command
# that closes them. Never closes anything itself: a handle may be a
# reader's, who should be asked first.
function Get-OpenFileText {
    param([string]$Path)
    $look = "Get-SmbOpenFile | Where-Object Path -like $(Format-Argument ($Path + '*'))"
    try {
        $open = @(Get-SmbOpenFile -ErrorAction Stop | Where-Object { $_.Path -and (Test-Inside $_.Path.TrimEnd('\') $Path) })
    } catch {
        return " The files open through this server's shares could not be listed ($($_.Exception.Message)): see them with $look."
    }
    if ($open.Count -eq 0) { return ' No file of it is open through a share of this server.' }
    # The first 20: a message, not a listing of the fleet.
    $shown = @($open | Select-Object -First 20)
    $held = @($shown | ForEach-Object { "$($_.Path) (FileId $($_.FileId), $($_.ClientUserName) from $($_.ClientComputerName))" })
    $text = " Open through a share of this server now: $($held -join '; ')"
    if ($open.Count -gt $shown.Count) { $text += "; and $($open.Count - $shown.Count) more ($look)" }
    $ids = @($shown | ForEach-Object { [string]$_.FileId }) -join ','
    return "$text. A computer appending holds its file for a moment, but a file held longer (by a reader's program, or by a computer for days) never moves: close those on this server, in PowerShell as administrator, with Close-SmbOpenFile -FileId ID -Force (for all of those listed: Close-SmbOpenFile -FileId $ids -Force), then run this again."
}

# Moves, never over anything. A computer appending holds its file for a
# moment: that is tried again, for 30 seconds. Windows moves no file that
# is held open, nor a folder with an open file in it: after the 30 seconds
# the message names the files held open through a share.
function Move-Exclusive {
    param([string]$Source, [string]$Destination, [bool]$Folder = $false)
    for ($try = 1; ; $try++) {
        if (Test-Path -LiteralPath $Destination) { throw "$Destination exists: nothing was moved over it." }
        try {
            if ($Folder) { [IO.Directory]::Move($Source, $Destination) } else { [IO.File]::Move($Source, $Destination) }
            return
        } catch {
            if ($try -ge 30 -or -not (Test-Path -LiteralPath $Source)) {
                $reason = $_.Exception
                if ($reason.InnerException) { $reason = $reason.InnerException }
                $open = ''
                if (Test-Path -LiteralPath $Source) { $open = Get-OpenFileText $Source }
                throw "$Source could not be moved to ${Destination}: $($reason.Message)$open"
            }
            Start-Sleep -Seconds 1
        }
    }
}

# Where a refused file goes in a refused folder, never over anything: its
# name with .refused before .csv (PC-07.refused.csv, then
# PC-07.refused-2.csv and on when that is taken). A summary counts a file
# whose name before .csv holds a dot for no computer, and lists apart the
# cd-release rows of the computer that its name begins with; as PC-07.csv
# it would count as PC-07's wherever its owner is trusted (a named domain
# user, say), whatever folder it is in.
function Get-RefusedPath {
    param([string]$Folder, [string]$Name)
    $stem = $Name
    $extension = ''
    if ($Name -match '^(.+)(\.csv)$') {
        $stem = $Matches[1]
        $extension = $Matches[2]
    }
    for ($number = 1; ; $number++) {
        $suffix = '.refused'
        if ($number -gt 1) { $suffix += "-$number" }
        $path = Join-Path $Folder "$stem$suffix$extension"
        if (-not (Test-Path -LiteralPath $path)) { return $path }
    }
}

# When kestrum-new-period.ps1 archived a period: the time that the first
# line of its kestrum-new-period.txt records, as the run ended. Runs before
# this one wrote that time in the server's culture, whose time separator
# may differ and whose calendar may count other years: a year before 2000
# or a time after now is not taken. Else the first day of the month that
# the folder's name gives (yyyy-MM), else the time that file was made;
# How says which, empty for the recorded time.
function Get-PeriodTime {
    param([string]$Name, [string]$Marker)
    $invariant = [Globalization.CultureInfo]::InvariantCulture
    $first = $null
    try {
        $reader = New-Object System.IO.StreamReader ($Marker, $true)
        try { $first = $reader.ReadLine() } finally { $reader.Dispose() }
    } catch {
        $first = $null
    }
    if ($first -and $first -match '^kestrum-new-period\.ps1, (\d{4})-(\d{2})-(\d{2})T(\d{2})\D(\d{2})\D(\d{2})Z,') {
        $text = '{0}-{1}-{2}T{3}:{4}:{5}Z' -f $Matches[1], $Matches[2], $Matches[3], $Matches[4], $Matches[5], $Matches[6]
        $time = [DateTime]::MinValue
        $styles = [Globalization.DateTimeStyles]::AssumeUniversal -bor [Globalization.DateTimeStyles]::AdjustToUniversal
        if ([DateTime]::TryParseExact($text, "yyyy-MM-dd'T'HH:mm:ss'Z'", $invariant, $styles, [ref]$time) -and
            $time.Year -ge 2000 -and $time -le [DateTime]::UtcNow.AddDays(1)) {
            return @{ Time = $time; How = '' }
        }
    }
    if ($Name -match '^(\d{4})-(\d{2})$') {
        $year = [int]$Matches[1]
        $month = [int]$Matches[2]
        if ($year -ge 2000 -and $month -ge 1 -and $month -le 12) {
            return @{ Time = (New-Object DateTime ($year, $month, 1, 0, 0, 0, [DateTimeKind]::Utc)); How = "by its name, as the month $Name began" }
        }
    }
    return @{ Time = (Get-Item -LiteralPath $Marker -Force).CreationTimeUtc; How = 'by the time its kestrum-new-period.txt was made' }
}

# The parts of each period that kestrum-new-period.ps1 archived (a folder
# of the archive that holds its kestrum-new-period.txt), except the period
# $Except, as a summary reads them: older periods first, since each
# computer counts by its last row in the order read, and a computer
# impacted in an earlier period only would otherwise read as never
# impacted. Each period gives its refused\, cd-check.csv and computers\,
# those that exist, in that order; a folder ends in \. A period placed by
# anything but the time its run recorded (see Get-PeriodTime), and a part
# that is a link, are warned of.
function Get-ArchivedPeriodPaths {
    param([string]$Archive, [string]$Except)
    if (-not (Test-Path -LiteralPath $Archive -PathType Container)) { return }
    # Sorted by a key of the time's ticks, then the name: ordinal, so that
    # no culture orders them.
    $keys = New-Object System.Collections.Generic.List[string]
    $periods = New-Object System.Collections.Generic.List[object]
    foreach ($folder in @(Get-ChildItem -LiteralPath $Archive -Force -Directory)) {
        if (@('computers', 'refused') -contains $folder.Name -or $folder.Name -eq $Except) { continue }
        $marker = Join-Path $folder.FullName 'kestrum-new-period.txt'
        if (-not (Test-PlainName $folder.Name) -or -not (Test-Path -LiteralPath $marker -PathType Leaf)) { continue }
        if ($folder.Attributes -band [IO.FileAttributes]::ReparsePoint) {
            Write-Warning "$($folder.FullName) is a link or mount point: it is left out of the summary command below. Name its parts there by hand if they are this archive's."
            continue
        }
        $placed = Get-PeriodTime $folder.Name $marker
        $keys.Add($placed.Time.Ticks.ToString('D20', [Globalization.CultureInfo]::InvariantCulture) + ' ' + $folder.Name.ToUpperInvariant())
        $periods.Add(@{ How = $placed.How; Path = $folder.FullName })
    }
    $sortedKeys = $keys.ToArray()
    $sorted = $periods.ToArray()
    [Array]::Sort($sortedKeys, $sorted, [StringComparer]::Ordinal)
    foreach ($period in $sorted) {
        if ($period.How) {
            Write-Warning "The period $($period.Path) is placed among the others $($period.How): its kestrum-new-period.txt records no time that can be read. Check that the summary command below names the older periods first."
        }
        foreach ($part in @('refused\', 'cd-check.csv', 'computers\')) {
            $local = Join-Path $period.Path $part.TrimEnd('\')
            if (-not (Test-Path -LiteralPath $local)) { continue }
            if ((Get-Item -LiteralPath $local -Force).Attributes -band [IO.FileAttributes]::ReparsePoint) {
                Write-Warning "$local is a link or mount point: it is left out of the summary command below."
                continue
            }
            if ($part.EndsWith('\') -ne (Test-Path -LiteralPath $local -PathType Container)) { continue }
            if ($part.EndsWith('\')) { "$local\" } else { $local }
        }
    }
}

# The share path of a local path, where a share of this server holds it (the
# share with the longest path wins), else the local path itself.
function ConvertTo-SharePath {
    param([string]$Local)
    $best = $null
    foreach ($share in $script:Shares) {
        $root = $share.Path.TrimEnd('\')
        if ((Test-Inside $Local $root) -and (-not $best -or $root.Length -gt $best.Root.Length)) {
            $best = @{ Root = $root; Name = $share.Name }
        }
    }
    if (-not $best) {
        $script:Unshared = $true
        return $Local
    }
    return "\\$env:COMPUTERNAME\$($best.Name)$($Local.Substring($best.Root.Length))"
}

# The summary command over the given local paths (a folder ends in \), in
# that order, each by its share.
function Write-SummaryCommand {
    param([string[]]$Paths)
    $script:Shares = @()
    $script:Unshared = $false
    try {
        $script:Shares = @(Get-SmbShare -ErrorAction Stop | Where-Object { $_.Path -and -not $_.Special })
    } catch {
        Write-Warning "The shares of this server could not be listed ($($_.Exception.Message)): the command names local paths."
    }
    # A path in quotes unless it holds letters, digits, _ . - : and \ alone:
    # a space, & ^ % ! ( ) ; = , and the like would break the command pasted
    # into a command prompt or PowerShell. In quotes, a folder's last \ is
    # doubled, or Windows reads \" as a quote.
    $quoted = foreach ($path in $Paths) {
        if ($path.EndsWith('\')) { $unc = (ConvertTo-SharePath $path.TrimEnd('\')) + '\' } else { $unc = ConvertTo-SharePath $path }
        if ($unc -notmatch '[^\w\\.:-]') { $unc } elseif ($unc.EndsWith('\')) { '"' + $unc + '\"' } else { '"' + $unc + '"' }
    }
    Write-Output ''
    Write-Output 'The summary that reads the archive first, then the reports (a folder is read for the *.csv directly in it; the files of a refused folder count for no computer, and the summary lists their cd-release rows apart, exit status 2):'
    Write-Output "    kestrum-cli.exe --summary $($quoted -join ' ')"
    if ($script:Unshared) {
        Write-Output 'A path above that no share of this server holds is local: put its share''s path in its place.'
    }
}

Export-ModuleMember -Function @(
    'Invoke-Icacls', 'Get-FullFolderPath', 'Test-Administrative', 'Get-AccountName',
    'Get-Name', 'Get-Owner', 'Format-Argument', 'Resolve-ReadersSid', 'Get-EntryKey', 'Test-OwnHalfMade',
    'Get-FolderGrant', 'Set-FolderGrant', 'New-Folder', 'Reset-ToAdministrators', 'Assert-AdminsOnly',
    'Assert-NotLink', 'Assert-ArchiveApart', 'Test-PlainName', 'New-Archive', 'Move-Exclusive',
    'Get-RefusedPath', 'Get-ArchivedPeriodPaths', 'Write-SummaryCommand'
)
