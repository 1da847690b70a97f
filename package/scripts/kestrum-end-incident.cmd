@echo off
rem kestrum-end-incident.cmd - undoes on a computer what kestrum-cd-check.cmd
rem did, once the incident is over.
rem
rem What it does: removes the start-up script's own folder,
rem %ProgramW6432%\Kestrum\startup (%ProgramFiles% on 32-bit Windows), with
rem the copy of the program and its last output, and the start-up script's
rem lock file startup.lock beside it (while the start-up script runs, it
rem removes neither, says so and fails: run it again later); removes
rem %ProgramW6432%\Kestrum only when nothing else is left in it, so that a
rem kestrum-cli.exe that Intune or Configuration Manager put there stays;
rem and deletes the event source kestrum of the Application log (the events
rem already recorded stay in the log).
rem
rem Settings: none.
rem
rem Rights: SYSTEM or an administrator. Run it as the computers' last
rem start-up script in place of kestrum-cd-check.cmd (Group Policy), or as
rem SYSTEM from a management agent.
rem
rem What it changes: only what is named above. What is already gone is not
rem a failure.
rem
rem Exit status: 0 when all of it is gone, 1 when something could not be
rem removed (a message says what).

setlocal EnableExtensions DisableDelayedExpansion

set "PF=%ProgramW6432%"
if not defined PF set "PF=%ProgramFiles%"
set "TOP=%PF%\Kestrum"
set "DIR=%TOP%\startup"
set "LOCK=%TOP%\startup.lock"
set "KEY=HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\kestrum"
set "SYS=%SystemRoot%\System32"
set "failed="

rem The folder under the start-up script's lock, so that a run of it never
rem finds its folder gone midway; the lock after it.
if not exist "%TOP%\" goto removed
set "locked="
call :remove >"%LOCK%"
if not defined locked (
  echo kestrum-end-incident: %LOCK% could not be taken: the start-up script is running, or something else holds it; neither it nor %DIR% was removed. Run this again once it has ended.
  set "failed=1"
  goto removed
)
if exist "%DIR%" (
  echo kestrum-end-incident: %DIR% could not be removed.
  set "failed=1"
)
del /f /q "%LOCK%" 2>nul
if exist "%LOCK%" (
  echo kestrum-end-incident: %LOCK% could not be removed.
  set "failed=1"
)
:removed
rem Without /s: only an empty folder goes.
if exist "%TOP%\" rd "%TOP%" 2>nul

"%SYS%\reg.exe" query "%KEY%" >nul 2>&1
if errorlevel 1 goto checked
"%SYS%\reg.exe" delete "%KEY%" /f >nul 2>&1
"%SYS%\reg.exe" query "%KEY%" >nul 2>&1
if errorlevel 1 goto checked
echo kestrum-end-incident: the event source %KEY% could not be deleted.
set "failed=1"
:checked

if defined failed exit /b 1
echo kestrum-end-incident: the start-up script's folder, its lock file and the event source kestrum are gone.
exit /b 0

rem Removes the folder, standard output redirected to the lock by the
rem caller: sets locked only when it holds it.
:remove
set "locked=1"
if exist "%DIR%" rd /s /q "%DIR%" 2>nul
exit /b 0
