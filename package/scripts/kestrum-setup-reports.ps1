#Requires -Version 5.1
#Requires -RunAsAdministrator
<#
.SYNOPSIS
Makes the folder, the report, the computers' folder and the share that
kestrum-cli.exe --report writes to, with the rights that --summary accepts.

.DESCRIPTION
Run on the file server, in Windows PowerShell run as administrator. It makes
what is missing and changes nothing that exists:

- the reports folder (-Path): inheritance removed; Administrators and SYSTEM
  full control; the readers (-ReadersSid or -Readers) read; owner
  Administrators;
- with -Layout Shared, the shared report cd-check.csv in it, made empty only
  when it does not exist (never truncated), which the computers' group
  (-ComputersSid) may read and append to (RD,AD,RA,S) and nothing else;
- with -Layout OwnFiles, the folder "computers" in it, in which each computer
  makes its own file: the computers' group may create files there (WD,RA,S,
  on the folder only), and CREATOR OWNER and OWNER RIGHTS get read and append
  on each new file, so that no computer can change the rights of the file it
  made;
- with -Layout Strict, the folder "computers" with no right for computers at
  all: you make each computer's file with kestrum-strict-files.ps1;
- the SMB share (-ShareName): Administrators full, the computers' group
  change, the readers read; the names it needs are looked up from the SIDs,
  so any language works. -NoShare leaves the share alone.

What exists is checked instead: every difference from the layout is listed,
nothing is changed on it, and the exit status is 1; for the reports folder
the icacls commands that give it the layout's rights are printed. One thing
that exists is finished rather than refused: a reports folder, computers'
folder or report that a run of this script made and then stopped before its
rights were set (an icacls that failed, say), known by being empty, owned by
an administrator or by whoever runs this, and holding no entry of its own
that the layout does not give. The exit status is 0 when everything is as
the layout says, 1 on any failure or difference.

Rights needed: a member of the file server's Administrators, elevated. The
ActiveDirectory module (Remote Server Administration Tools) is needed when
-ComputersSid is not given (to find Domain Computers) and with -Layout
OwnFiles (to check that the computers' group holds computers only).

It needs kestrum-fileserver.psm1, the helpers that the file server's
scripts share, in its own folder, as the zip has them; without it, it stops
with a message before it changes anything.

.PARAMETER Path
The reports folder, an absolute local path such as D:\Reports. Its parent
must exist.

.PARAMETER ShareName
The share's name; reports by default.

.PARAMETER ReadersSid
The SID of the group that reads the reports and runs --summary, such as
S-1-5-21-...-1234. Without it and -Readers, only Administrators and SYSTEM
read.

.PARAMETER Readers
The same group by name (CORP\CD Check Readers), looked up once to its SID;
a group of the domain, not a well-known or built-in one.

.PARAMETER ComputersSid
The SID of the group whose members write reports. By default the domain's
Domain Computers (DomainSID-515). A group filled from the computers' OUs is
better: any domain user may add computer accounts to Domain Computers
(ms-DS-MachineAccountQuota).

.PARAMETER Layout
Shared: one report that every computer appends to. OwnFiles: a folder in
which each computer makes its own file, way (a) of README.txt. Strict: a
folder of files that you make, way (b).

.PARAMETER NoShare
Makes or checks no share (kestrum-new-period.ps1 uses it).

.EXAMPLE
.\kestrum-setup-reports.ps1 -Path D:\Reports -Readers 'CORP\CD Check Readers' -Layout OwnFiles

.EXAMPLE
.\kestrum-setup-reports.ps1 -Path D:\Reports -ReadersSid S-1-5-21-1-2-3-1234 -ComputersSid S-1-5-21-1-2-3-5678 -Layout Strict
#>
[CmdletBinding()]
param(
    [Parameter(Mandatory = $true)]
    [ValidatePattern('^[A-Za-z]:\\[^*?"<>|:\[\]]+$')]
    [string]$Path,

    [ValidatePattern('^[A-Za-z0-9][A-Za-z0-9 ._-]{0,79}$')]
    [string]$ShareName = 'reports',

    [ValidatePattern('^S-1-5-21-\d+-\d+-\d+-\d+$')]
    [string]$ReadersSid,

    [ValidateNotNullOrEmpty()]
    [string]$Readers,

    [ValidatePattern('^S-1-5-21-\d+-\d+-\d+-\d+$')]
    [string]$ComputersSid,

    [Parameter(Mandatory = $true)]
    [ValidateSet('Shared', 'OwnFiles', 'Strict')]
    [string]$Layout,

    [switch]$NoShare
)

Set-StrictMode -Version 3
$ErrorActionPreference = 'Stop'

$AdministratorsSid = 'S-1-5-32-544'
$SystemSid = 'S-1-5-18'
$CreatorOwnerSid = 'S-1-3-0'
$OwnerRightsSid = 'S-1-3-4'
# Masks as Windows stores them: F, RX, (RD,AD,RA,S) and (WD,RA,S).
$FullMask = 0x1F01FF
$ReadMask = 0x1200A9
$AppendMask = 0x100085
$CreateMask = 0x100082
$script:Differences = New-Object System.Collections.Generic.List[string]

function Add-Difference {
    param([string]$Text)
    $script:Differences.Add($Text)
    Write-Warning $Text
}

# An existing file or folder against the layout, as sentences, none when it
# is as the layout says: its owner, whether it inherits, its explicit
# entries exactly, and that inherited entries give nobody but the
# administrators more than read.
function Get-SecurityDifference {
    param(
        [string]$Target,
        [bool]$Protected,
        [string[]]$ExpectedKeys
    )
    $acl = Get-Acl -LiteralPath $Target
    $owner = $acl.GetOwner([System.Security.Principal.SecurityIdentifier]).Value
    $found = New-Object System.Collections.Generic.List[string]
    if (-not (Test-Administrative $owner)) {
        $found.Add("$Target is owned by $owner, not by an administrator: its owner may change its rights.")
    }
    if ($acl.AreAccessRulesProtected -ne $Protected) {
        if ($Protected) { $how = 'inherits rights from its parent; it should not' } else { $how = 'does not inherit rights from its parent; it should' }
        $found.Add("$Target $how.")
    }
    $explicit = New-Object System.Collections.Generic.List[string]
    foreach ($rule in $acl.GetAccessRules($true, $true, [System.Security.Principal.SecurityIdentifier])) {
        $sid = $rule.IdentityReference.Value
        $mask = [int]$rule.FileSystemRights
        if ($rule.AccessControlType -ne [System.Security.AccessControl.AccessControlType]::Allow) {
            $found.Add("$Target denies $sid (0x$('{0:X}' -f $mask)): not in the layout.")
            continue
        }
        if ($rule.IsInherited) {
            if ((Test-Administrative $sid) -or ($sid -eq $script:ReadSid -and ($mask -band (-bnot $ReadMask)) -eq 0)) { continue }
            $found.Add("$Target inherits a right for $sid (0x$('{0:X}' -f $mask)) that the layout does not give.")
            continue
        }
        $explicit.Add((Get-EntryKey $sid $mask ([int]$rule.InheritanceFlags) ([int]$rule.PropagationFlags)))
    }
    foreach ($key in $explicit) {
        if ($ExpectedKeys -notcontains $key) { $found.Add("$Target has an entry the layout does not give: $key.") }
    }
    foreach ($key in $ExpectedKeys) {
        if ($explicit -notcontains $key) { $found.Add("$Target lacks an entry of the layout: $key.") }
    }
    return , $found
}

# Checks an existing file or folder against the layout, listing every
# difference; whether there was none.
function Test-Security {
    param(
        [string]$Target,
        [bool]$Protected,
        [string[]]$ExpectedKeys
    )
    $found = Get-SecurityDifference $Target $Protected $ExpectedKeys
    foreach ($text in $found) { Add-Difference $text }
    return ($found.Count -eq 0)
}

# The icacls commands that give an existing folder the rights of the
# reports folder: owner, entries of others removed, inheritance cut off and
# the layout's entries given.
function Get-FolderRemedy {
    param([string]$Target, [string[]]$Grants)
    $acl = Get-Acl -LiteralPath $Target
    $quoted = Format-Argument $Target
    $commands = @()
    $owner = $acl.GetOwner([System.Security.Principal.SecurityIdentifier]).Value
    if (-not (Test-Administrative $owner)) {
        $commands += "icacls $quoted /setowner *$AdministratorsSid"
    }
    $expected = @($Grants | ForEach-Object { $_.Substring(1, $_.IndexOf(':') - 1) })
    foreach ($rule in $acl.GetAccessRules($true, $false, [System.Security.Principal.SecurityIdentifier])) {
        $sid = $rule.IdentityReference.Value
        if ($rule.AccessControlType -ne [System.Security.AccessControl.AccessControlType]::Allow) {
            $command = "icacls $quoted /remove:d *$sid"
        } elseif ($expected -notcontains $sid) {
            $command = "icacls $quoted /remove:g *$sid"
        } else {
            continue
        }
        if ($commands -notcontains $command) { $commands += $command }
    }
    $commands += "icacls $quoted /inheritance:r /grant:r $(($Grants | ForEach-Object { Format-Argument $_ }) -join ' ')"
    return $commands
}

function Assert-Empty {
    param([string]$Folder)
    $items = @(Get-ChildItem -LiteralPath $Folder -Force)
    if ($items.Count -ne 0) {
        throw "$Folder was empty a moment ago, yet it holds $($items.Count) item(s) (such as $($items[0].Name)): someone wrote into it before its rights were set. Look into that, remove the folder and run this again."
    }
}

try {
    # The helpers that the file server's scripts share, from this script's
    # own folder.
    $module = Join-Path $PSScriptRoot 'kestrum-fileserver.psm1'
    if (-not (Test-Path -LiteralPath $module -PathType Leaf)) { throw "$module is missing: keep this script beside it, as in the zip." }
    Import-Module -Name $module -Force -ErrorAction Stop

    $script:ReadSid = Resolve-ReadersSid $ReadersSid $Readers
    if ($Readers) { Write-Output "Readers: $Readers is $($script:ReadSid)." }
    $Path = Get-FullFolderPath $Path '-Path'
    $parent = Split-Path -Path $Path -Parent
    if (-not (Test-Path -LiteralPath $parent -PathType Container)) {
        throw "The parent folder $parent does not exist: make it first (this script makes only the reports folder itself)."
    }

    $needAd = (-not $ComputersSid) -or ($Layout -eq 'OwnFiles')
    if ($needAd) { Import-Module ActiveDirectory }
    if (-not $ComputersSid) {
        $ComputersSid = "$((Get-ADDomain).DomainSID.Value)-515"
        Write-Output "Computers: Domain Computers, $ComputersSid."
    }
    if ($ComputersSid -match '-(500|512|513|514|519)$') {
        throw "-ComputersSid $ComputersSid is an administrators', users' or guests' group: give the group of the computers."
    }
    if ($script:ReadSid -and $script:ReadSid -eq $ComputersSid) {
        throw 'The readers and the computers must be two groups.'
    }

    if ($Layout -eq 'OwnFiles') {
        # In a folder where each computer makes its own file, a user who can
        # create files there makes one that counts as any computer's.
        $group = Get-ADGroup -Identity $ComputersSid
        $dn = $group.DistinguishedName
        $escaped = $dn.Replace('\', '\5c').Replace('*', '\2a').Replace('(', '\28').Replace(')', '\29').Replace([string][char]0, '\00')
        $rid = $ComputersSid.Substring($ComputersSid.LastIndexOf('-') + 1)
        $others = @(Get-ADObject -ResultSetSize 5 -LDAPFilter "(&(memberOf:1.2.840.113556.1.4.1941:=$escaped)(!(objectClass=computer))(!(objectClass=group)))")
        $others += @(Get-ADObject -ResultSetSize 5 -LDAPFilter "(&(primaryGroupID=$rid)(!(objectClass=computer)))")
        if ($others.Count -ne 0) {
            throw ("The group $($group.Name) ($ComputersSid) holds accounts that are not computers, such as {0}: each could make a file that counts as a computer's. Take them out of it, or give a group of computers alone." -f (($others | ForEach-Object { $_.DistinguishedName }) -join '; '))
        }
    }

    $computersFolder = Join-Path $Path 'computers'
    $report = Join-Path $Path 'cd-check.csv'
    $folderKeys = @(
        (Get-EntryKey $AdministratorsSid $FullMask 3 0),
        (Get-EntryKey $SystemSid $FullMask 3 0)
    )
    if ($script:ReadSid) { $folderKeys += (Get-EntryKey $script:ReadSid $ReadMask 3 0) }

    # The reports folder.
    $grant = @(Get-FolderGrant $script:ReadSid)
    $finish = $false
    if (Test-Path -LiteralPath $Path) {
        if (-not (Test-Path -LiteralPath $Path -PathType Container)) { throw "$Path exists and is not a folder." }
        Write-Output "Found the reports folder $Path."
        if ((Get-SecurityDifference $Path $true $folderKeys).Count -ne 0) {
            if (-not (Test-OwnHalfMade $Path $folderKeys)) {
                [void](Test-Security $Path $true $folderKeys)
                $text = "The rights of $Path are not the layout's (listed above): nothing was made in it. To give it the layout's rights, run in PowerShell as administrator: $((Get-FolderRemedy $Path $grant) -join '; then '); and run this again. Or name another folder."
                if (@(Get-ChildItem -LiteralPath $Path -Force).Count -eq 0) {
                    $text += " Or, as it is empty, remove it (rd $(Format-Argument $Path)) and run this again."
                }
                throw $text
            }
            Write-Output "$Path is empty, owned by an administrator and without the layout's rights: a run that stopped before setting them made it. Its rights are set now."
            $finish = $true
        }
    } else {
        New-Folder $Path
        $finish = $true
    }
    if ($finish) {
        Set-FolderGrant $Path $grant
        Assert-Empty $Path
        if (-not (Test-Security $Path $true $folderKeys)) { throw "The rights just set on $Path read back otherwise (listed above)." }
        Write-Output "Made the reports folder ${Path}: Administrators and SYSTEM full control, readers read."
    }

    if ($Layout -eq 'Shared') {
        $reportKeys = @(Get-EntryKey $ComputersSid $AppendMask 0 0)
        $finish = $false
        if (Test-Path -LiteralPath $report) {
            if (-not (Test-Path -LiteralPath $report -PathType Leaf)) { throw "$report exists and is not a file." }
            if ((Get-SecurityDifference $report $false $reportKeys).Count -ne 0 -and (Test-OwnHalfMade $report $reportKeys)) {
                Write-Output "Found the report $report empty, owned by an administrator and without the layout's rights: a run that stopped before setting them made it. Its rights are set now."
                $finish = $true
            } else {
                $length = (Get-Item -LiteralPath $report -Force).Length
                Write-Output "Found the report $report ($length bytes); it is left as it is."
                [void](Test-Security $report $false $reportKeys)
            }
        } else {
            # CreateNew: an existing report is never opened for writing, so
            # never emptied, whatever happens between the test and here.
            $stream = [IO.File]::Open($report, [IO.FileMode]::CreateNew, [IO.FileAccess]::Write, [IO.FileShare]::None)
            $stream.Dispose()
            $finish = $true
        }
        if ($finish) {
            # Owner first: once the computers may append, the report is
            # theirs to write, and a run that stopped between the two would
            # leave it to whoever ran this.
            Invoke-Icacls @($report, '/setowner', "*$AdministratorsSid")
            Invoke-Icacls @($report, '/grant', "*$($ComputersSid):(RD,AD,RA,S)")
            if (-not (Test-Security $report $false $reportKeys)) { throw "The rights just set on $report read back otherwise (listed above)." }
            Write-Output "Made the empty report ${report}: the computers may read it and append to it."
        }
    } else {
        if ($Layout -eq 'OwnFiles') {
            $keys = @(
                (Get-EntryKey $ComputersSid $CreateMask 0 0),
                (Get-EntryKey $CreatorOwnerSid $AppendMask 2 2),
                (Get-EntryKey $OwnerRightsSid $AppendMask 2 2)
            )
        } else {
            $keys = @()
        }
        $finish = $false
        if (Test-Path -LiteralPath $computersFolder) {
            if (-not (Test-Path -LiteralPath $computersFolder -PathType Container)) { throw "$computersFolder exists and is not a folder." }
            if ((Get-SecurityDifference $computersFolder $false $keys).Count -ne 0 -and (Test-OwnHalfMade $computersFolder $keys)) {
                Write-Output "Found the computers' folder $computersFolder empty, owned by an administrator and without the layout's rights: a run that stopped before setting them made it. Its rights are set now."
                $finish = $true
            } else {
                $count = @(Get-ChildItem -LiteralPath $computersFolder -Force).Count
                Write-Output "Found the computers' folder $computersFolder ($count items); it is left as it is."
                [void](Test-Security $computersFolder $false $keys)
            }
        } else {
            New-Folder $computersFolder
            $finish = $true
        }
        if ($finish) {
            # Owner and emptiness before any right for computers: once they
            # may create files here (kestrum-new-period.ps1 runs while they
            # keep trying), a file in it is a computer's new report, never
            # one to be removed. A folder that a run which stopped left with
            # the computers' right already is not checked for emptiness.
            $computersMayWrite = @((Get-Acl -LiteralPath $computersFolder).GetAccessRules($true, $false, [System.Security.Principal.SecurityIdentifier]) |
                Where-Object { $_.IdentityReference.Value -eq $ComputersSid }).Count -ne 0
            Invoke-Icacls @($computersFolder, '/setowner', "*$AdministratorsSid")
            if (-not $computersMayWrite) { Assert-Empty $computersFolder }
            if ($Layout -eq 'OwnFiles') {
                # Computers: create files here, nothing else, not inherited.
                # Each new file: its maker reads and appends; OWNER RIGHTS
                # keeps the maker from changing the file's rights.
                Invoke-Icacls @($computersFolder, '/grant', "*$($ComputersSid):(WD,RA,S)",
                    "*$($CreatorOwnerSid):(OI)(IO)(RD,AD,RA,S)", "*$($OwnerRightsSid):(OI)(IO)(RD,AD,RA,S)")
            }
            if (-not (Test-Security $computersFolder $false $keys)) { throw "The rights just set on $computersFolder read back otherwise (listed above)." }
            if ($Layout -eq 'OwnFiles') {
                Write-Output "Made the computers' folder ${computersFolder}: each computer makes its own file there."
            } else {
                Write-Output "Made the computers' folder ${computersFolder}: computers have no right on it; make their files with kestrum-strict-files.ps1."
            }
        }
    }

    if (-not $NoShare) {
        $administratorsName = Get-AccountName $AdministratorsSid
        $computersName = Get-AccountName $ComputersSid
        $expected = @{}
        $expected[$AdministratorsSid] = 'Full'
        $expected[$ComputersSid] = 'Change'
        if ($script:ReadSid) { $expected[$script:ReadSid] = 'Read' }
        $share = @(Get-SmbShare | Where-Object { $_.Name -eq $ShareName })
        if ($share.Count -ne 0) {
            $sharePath = $share[0].Path.TrimEnd('\')
            Write-Output "Found the share $ShareName ($sharePath)."
            if ($sharePath -ne $Path) {
                Add-Difference "The share $ShareName shares $sharePath, not $Path."
            }
            $seen = @{}
            foreach ($access in @(Get-SmbShareAccess -Name $ShareName)) {
                try {
                    $sid = (New-Object System.Security.Principal.NTAccount $access.AccountName).Translate([System.Security.Principal.SecurityIdentifier]).Value
                } catch {
                    $sid = $access.AccountName
                }
                $right = "$($access.AccessControlType) $($access.AccessRight)"
                if ($expected.ContainsKey($sid) -and $right -eq "Allow $($expected[$sid])") {
                    $seen[$sid] = $true
                } else {
                    Add-Difference "The share $ShareName gives $($access.AccountName) $right, which the layout does not."
                }
            }
            foreach ($sid in $expected.Keys) {
                if (-not $seen.ContainsKey($sid)) {
                    Add-Difference "The share $ShareName does not give $(Get-AccountName $sid) $($expected[$sid])."
                }
            }
        } else {
            $arguments = @{
                Name         = $ShareName
                Path         = $Path
                FullAccess   = $administratorsName
                ChangeAccess = $computersName
                CachingMode  = 'None'
            }
            if ($script:ReadSid) { $arguments['ReadAccess'] = Get-AccountName $script:ReadSid }
            [void](New-SmbShare @arguments)
            Write-Output "Made the share $ShareName for ${Path}: $administratorsName full, $computersName change$(if ($script:ReadSid) { ', readers read' })."
        }
    }

    if ($script:Differences.Count -ne 0) {
        throw "$($script:Differences.Count) difference(s) from the layout were found (listed above); nothing was changed on them."
    }
    Write-Output 'Everything is as the layout says.'
    exit 0
} catch {
    $Host.UI.WriteErrorLine("kestrum-setup-reports: $($_.Exception.Message)")
    exit 1
}
