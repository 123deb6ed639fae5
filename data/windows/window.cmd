@echo off
rem Opens the Burnbox window on the station of this user: on first use the
rem demo station and bench are copied into %LOCALAPPDATA%\Burnbox\station and
rem \bench (an operator may not write into Program Files, and the uninstall
rem leaves the installed files as they came); afterwards that station, with
rem its settings, rule files and logs, is kept as the operator left it.
setlocal
set "program=%~dp0"
set "work=%LOCALAPPDATA%\Burnbox"
set "station=%work%\station"
set "bench=%work%\bench"
rem No bracketed blocks: a folder's name may hold a bracket.
if exist "%station%\setting.ini" goto :bench
xcopy /e /i /q /y "%program%demo\station" "%station%" >nul
if errorlevel 1 goto :copy_failed
:bench
if exist "%bench%\bench.txt" goto :start
xcopy /e /i /q /y "%program%demo\bench" "%bench%" >nul
if errorlevel 1 goto :copy_failed
:start
start "" "%program%burnbox.exe" --home "%station%" --bench "%bench%"
exit /b 0

:copy_failed
echo Burnbox: cannot copy the demo station into %work%
pause
exit /b 1
