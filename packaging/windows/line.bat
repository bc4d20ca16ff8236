@echo off
rem Packs the image for line 3 and checks the data file; stops at the
rem first failure with exit status 1. Run it in the ovpack folder;
rem "examples\line.bat FILE.ovp" checks a data file packed elsewhere.
setlocal
set image=examples\app.bin
set settings=examples\app.txt
set data=%~1
if not "%data%"=="" goto check
set data=line3.ovp
ovpack "%image%" "-f%settings%" "--output=%data%"
if errorlevel 1 goto stop
:check
ovpack --verify "%data%"
if errorlevel 1 goto stop
echo %data%: ready for the programmer
exit /b 0
:stop
echo %data%: STOP, do not program it
exit /b 1
