#!/usr/bin/env bash
# check_imports.sh <objdump> <videosize.exe>
# The program links only the window, dialog and registry services and the C run time.
set -u
objdump=$1 exe=$2
[ -f "$exe" ] || { echo "FAIL: no $exe"; exit 1; }
imports=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort)
status=0
for dll in $imports; do
  case "$dll" in
    kernel32.dll|user32.dll|advapi32.dll|gdi32.dll|msvcrt.dll) ;;
    *) echo "FAIL: videosize.exe imports $dll"; status=1 ;;
  esac
done
for dll in user32.dll advapi32.dll; do
  grep -qx "$dll" <<<"$imports" || { echo "FAIL: videosize.exe does not import $dll"; status=1; }
done
# A WIN32 program: subsystem 2 (Windows GUI), not the console.
"$objdump" -p "$exe" | grep -Eq '^Subsystem\s+0+2\b' || { echo "FAIL: not a GUI program"; status=1; }
[ $status -eq 0 ] && echo "imports: $(echo $imports)"
exit $status
