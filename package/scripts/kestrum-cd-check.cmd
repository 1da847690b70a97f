@echo off
rem kestrum-cd-check.cmd - the CD version check as a computer start-up script.
rem
rem What it does: copies kestrum-cli.exe from this script's own folder (the
rem Group Policy's Startup scripts folder in SYSVOL) into a folder that only
rem SYSTEM and Administrators may write, checks that the copy's SHA-256 is
rem the one written below when the package was made, runs that copy with
rem --json --report REPORT, and records a computer that needs attention in
rem the Application event log.
rem
rem The setting to edit: REPORT, below - the shared report file, or a folder
rem ending in \ for one file per computer. It is shipped empty, and an
rem empty REPORT runs nothing (event 5): a made-up server name would send
rem every computer's account to whoever answers to that name. CLI
rem (optional, normally left empty) takes the program from another hardened
rem path instead of this script's folder; it must be the program of the
rem same zip. WAIT is how many seconds, at most 120, to wait for the
rem program to be reachable.
rem
rem Rights: runs as SYSTEM (Group Policy: Computer Configuration > Policies
rem > Windows Settings > Scripts > Startup). Keep this script and
rem kestrum-cli.exe where only domain and Group Policy administrators may
rem write: whoever can change either runs a program as SYSTEM.
rem
rem What it changes on the computer: makes %ProgramW6432%\Kestrum\startup
rem (%ProgramFiles% on 32-bit Windows) anew at every start - whatever was
rem in it goes - owned by Administrators, for SYSTEM and Administrators
rem only, and keeps there the copy of the program, its output (.out, .err)
rem and the hash certutil read (.sha) until the next start; keeps beside it
rem the empty file startup.lock, which a run holds open so that a second
rem run at the same time (a scheduled task beside the start-up script)
rem runs nothing; appends one row to REPORT; creates the event source
rem kestrum in the Application log. kestrum-end-incident.cmd removes that
rem folder, the lock file and the event source.
rem
rem Events (source kestrum, Application log; 1, 5 and 6 are errors, 7 is
rem information, the others warnings):
rem   1  impacted: the CD release was installed (also when its row could not
rem      be written)
rem   2  the test could not be performed
rem   3  answered, but the row could not be written
rem   4  the program was not reachable within WAIT seconds
rem   5  nothing was run: REPORT is not set in the script, the folder
rem      could not be made safe, the program could not be copied, or its
rem      output could not be written
rem   6  nothing was run: the copy's SHA-256 is not the one below, could not
rem      be read, or none was written into this script
rem   7  nothing was run: another run of this script on this computer was
rem      in progress (it does the check)
rem   9  anything else (the program's exit status is in the event's text)
rem Exit status: the program's (0 not impacted, 1 impacted, 2 not
rem performed, 3 row not written, 4 usage), 5 when nothing was run, 6 when
rem the program was never reachable, 7 when another run was in progress.

setlocal EnableExtensions DisableDelayedExpansion

set "REPORT="
set "CLI="
set "WAIT=120"

rem Written by the package: the SHA-256 of this zip's kestrum-cli.exe.
set "SHA256=UNSTAMPED"

rem The program beside this script, unless CLI names another. Read here,
rem before any call: inside a subroutine %0 is no longer this script.
set "SRC=%~dp0kestrum-cli.exe"
if defined CLI set "SRC=%CLI%"
rem The 64-bit Program Files also from a 32-bit cmd; 32-bit Windows has
rem only ProgramFiles.
set "PF=%ProgramW6432%"
if not defined PF set "PF=%ProgramFiles%"
set "TOP=%PF%\Kestrum"
set "DIR=%TOP%\startup"
rem Beside the folder, not in it: the folder is removed under the lock.
set "LOCK=%TOP%\startup.lock"
set "RUN=%DIR%\kestrum-cli.exe"
set "OUT=%DIR%\kestrum-cd-check.out"
set "ERR=%DIR%\kestrum-cd-check.err"
set "SUM=%DIR%\kestrum-cd-check.sha"
rem Tools by their full paths: the current folder, searched first, is not
rem ours to trust.
set "SYS=%SystemRoot%\System32"

call :stamped
if errorlevel 1 (
  set "msg=CD check not run: this script carries no SHA-256 of kestrum-cli.exe; take kestrum-cd-check.cmd from the release zip that holds the program."
  call :event error 6
  exit /b 5
)

rem Spaces alone are no report either.
set "bare="
if defined REPORT set "bare=%REPORT: =%"
if not defined bare (
  set "msg=CD check not run: REPORT is not set in the script; set it to the shared report file, or to a folder ending in \ for one file per computer."
  call :event error 5
  exit /b 5
)

call :folder "%TOP%"
if errorlevel 1 mkdir "%TOP%" 2>nul
call :folder "%TOP%"
if errorlevel 1 goto unsafe
rem One run at a time: cmd opens a redirection's file for writing without
rem sharing it, and keeps it open until the call returns; a second run
rem cannot open it and runs nothing. Windows closes it once the run and
rem the programs it started have ended, however they end: no lock outlives
rem its run. Standard output, not a handle of its own: Wine's cmd, where
rem this is tested, sends 3-9 there.
set "locked="
call :locked >"%LOCK%"
if defined locked exit /b %errorlevel%
rem Not held by anyone: a folder in its place.
call :folder "%LOCK%"
if not errorlevel 1 goto unsafe
set "msg=CD check not run: another run of this script is in progress on this computer and does the check (it holds %LOCK%, or SYSTEM may not open that file)."
call :event information 7
exit /b 7

:locked
set "locked=1"
rem Only SYSTEM and Administrators may open the lock: a user who held it
rem open would keep every run from checking.
"%SYS%\icacls.exe" "%LOCK%" /inheritance:r /grant:r *S-1-5-18:F *S-1-5-32-544:F >nul 2>&1
if errorlevel 1 goto unsafe
rem The folder anew at every start: only SYSTEM and Administrators (by SID:
rem any language) may write in it, and nothing another left in it (a file,
rem a right, an owner) stays.
if exist "%DIR%" rd /s /q "%DIR%" 2>nul
if exist "%DIR%" goto unsafe
mkdir "%DIR%" 2>nul
call :folder "%DIR%"
if errorlevel 1 goto unsafe
"%SYS%\icacls.exe" "%DIR%" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F >nul 2>&1
if errorlevel 1 goto unsafe
"%SYS%\icacls.exe" "%DIR%" /setowner *S-1-5-32-544 >nul 2>&1
if errorlevel 1 goto unsafe

rem Wait for the program by the clock, not by the number of tries: on a
rem network not yet up, looking for it can itself take many seconds.
set "seconds="
set /a "seconds=WAIT" 2>nul
if not defined seconds set "seconds=120"
if %seconds% lss 1 set "seconds=120"
if %seconds% gtr 120 set "seconds=120"
set /a "limit=seconds*100"
set /a "waited=0"
call :clock
set "last=%now%"
:wait
if exist "%SRC%" goto found
if %waited% geq %limit% goto unreachable
rem About 2 seconds; timeout.exe refuses to run without a console.
"%SYS%\PING.EXE" -n 3 127.0.0.1 >nul
call :tick
goto wait

:found
rem Copy anew into the folder made above, check the copy, run only that
rem copy.
copy /y /b "%SRC%" "%RUN%" >nul 2>&1
if errorlevel 1 goto nocopy
if not exist "%RUN%" goto nocopy

"%SYS%\certutil.exe" -hashfile "%RUN%" SHA256 >"%SUM%" 2>nul
if errorlevel 1 goto unreadable
rem The hash is the line after the first: Windows 10 and later print it in
rem one piece, older Windows with spaces between the byte pairs.
set "seen="
for /f "usebackq skip=1 delims=" %%L in ("%SUM%") do if not defined seen set "seen=%%L"
if not defined seen goto unreadable
set "seen=%seen: =%"
if /i not "%seen%"=="%SHA256%" goto mismatch

rem A folder's trailing \ would escape the closing quote of the program's
rem argument: it gets the folder ending in \\ instead.
set "ARG=%REPORT%"
set "tail="
:trim
if defined ARG if "%ARG:~-1%"=="\" (
  set "ARG=%ARG:~0,-1%"
  set "tail=\\"
  goto trim
)
set "ARG=%ARG%%tail%"
set "status="
call :launch >"%OUT%" 2>"%ERR%"
rem A redirection that cannot be opened runs nothing and sets no status.
if not defined status goto nooutput
if "%status%"=="0" goto done
set "answer=no answer"
set "reason=(no message)"
set /p answer=<"%OUT%"
set /p reason=<"%ERR%"
rem Quotes in the answer would end the event's text early.
set "answer=%answer:"='%"
set "reason=%reason:"='%"
set "answer=%answer:~0,2000%"
set "reason=%reason:~0,1000%"
set id=9
if "%status%"=="1" set id=1
if "%status%"=="2" set id=2
if "%status%"=="3" set id=3
rem Impacted, though its row was not written: an error all the same. The
rem program's JSON has no space after a colon; its keys come in a fixed
rem order, and a quote inside a value is escaped, so only the answer
rem itself matches.
set "probe=%answer:,'answer':'cd-release',=%"
if "%status%"=="3" if not "%probe%"=="%answer%" set id=1
set type=warning
if %id% equ 1 set type=error
set "msg=CD check, exit status %status%: %answer% %reason%"
call :event %type% %id%
:done
exit /b %status%

:unreachable
set "msg=CD check not run: %SRC% was not reachable within %seconds% seconds."
call :event warning 4
exit /b 6

:unsafe
set "msg=CD check not run: %DIR% and %LOCK% could not be made anew for SYSTEM and Administrators alone."
call :event error 5
exit /b 5

:nocopy
del /f /q "%RUN%" 2>nul
set "msg=CD check not run: %SRC% could not be copied to %DIR%."
call :event error 5
exit /b 5

:nooutput
del /f /q "%RUN%" 2>nul
set "msg=CD check not run: its output could not be written to %OUT% or %ERR%."
call :event error 5
exit /b 5

:unreadable
del /f /q "%RUN%" 2>nul
set "msg=CD check not run: the SHA-256 of %RUN% could not be read with certutil."
call :event error 6
exit /b 5

:mismatch
del /f /q "%RUN%" 2>nul
set "msg=CD check not run: %SRC% is not the program this script was made for (SHA-256 %seen%, expected %SHA256%)."
call :event error 6
exit /b 5

rem --- Subroutines ---------------------------------------------------------

rem The program, its output and error redirected by the caller: sets status
rem only when it ran.
:launch
"%RUN%" --json --report "%ARG%"
set "status=%errorlevel%"
exit /b 0

rem Exit status 0 when %1 is a folder, else 1. By its attributes: "if exist
rem PATH\" holds for a file too in Wine's cmd, where this is tested.
:folder
set "attr="
for %%A in ("%~1") do set "attr=%%~aA"
if not defined attr exit /b 1
if not "%attr:~0,1%"=="d" exit /b 1
exit /b 0

rem Records msg as an event of type %1 and ID %2.
:event
"%SYS%\eventcreate.exe" /l application /so kestrum /t %1 /id %2 /d "%msg%" >nul 2>&1
exit /b 0

rem Exit status 0 when SHA256 is 64 hexadecimal digits, else 1. (No
rem delayed expansion: Wine's cmd, where this is tested, takes no :~ in it.)
:stamped
set "hex=%SHA256%"
if not defined hex exit /b 1
if "%hex:~63,1%"=="" exit /b 1
if not "%hex:~64%"=="" exit /b 1
if defined hex set "hex=%hex:0=%"
if defined hex set "hex=%hex:1=%"
if defined hex set "hex=%hex:2=%"
if defined hex set "hex=%hex:3=%"
if defined hex set "hex=%hex:4=%"
if defined hex set "hex=%hex:5=%"
if defined hex set "hex=%hex:6=%"
if defined hex set "hex=%hex:7=%"
if defined hex set "hex=%hex:8=%"
if defined hex set "hex=%hex:9=%"
if defined hex set "hex=%hex:a=%"
if defined hex set "hex=%hex:b=%"
if defined hex set "hex=%hex:c=%"
if defined hex set "hex=%hex:d=%"
if defined hex set "hex=%hex:e=%"
if defined hex set "hex=%hex:f=%"
if defined hex exit /b 1
exit /b 0

rem Sets now to the centiseconds since midnight that %TIME% gives
rem (HH:MM:SS.cc, whatever the separators), or to nothing when it gives
rem no seconds (Wine's cmd gives none).
:clock
set "now="
set "t=%TIME: =0%"
if not "%t:~11%"=="" exit /b 0
if "%t:~10,1%"=="" exit /b 0
set "n=%t:~0,2%%t:~3,2%%t:~6,2%%t:~9,2%"
set "d=%n%"
if defined d set "d=%d:0=%"
if defined d set "d=%d:1=%"
if defined d set "d=%d:2=%"
if defined d set "d=%d:3=%"
if defined d set "d=%d:4=%"
if defined d set "d=%d:5=%"
if defined d set "d=%d:6=%"
if defined d set "d=%d:7=%"
if defined d set "d=%d:8=%"
if defined d set "d=%d:9=%"
if defined d exit /b 0
set /a "now=((1%n:~0,2%-100)*3600+(1%n:~2,2%-100)*60+(1%n:~4,2%-100))*100+(1%n:~6,2%-100)"
if %now% geq 8640000 set "now="
exit /b 0

rem Adds the time since the last tick to waited: the clock starts again at
rem 0 at midnight; a step counts at least the sleep's own 2 seconds (no
rem clock, or one set back) and at most 60 (a clock set forward, or back
rem across midnight).
:tick
call :clock
set "step=200"
if not defined now goto ticked
if not defined last goto ticked
set /a "step=now-last"
if %step% lss 0 set /a "step+=8640000"
if %step% lss 200 set "step=200"
if %step% gtr 6000 set "step=6000"
:ticked
set /a "waited+=step"
set "last=%now%"
exit /b 0
