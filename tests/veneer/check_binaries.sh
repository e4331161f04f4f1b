#!/usr/bin/env bash
# check_binaries.sh <objdump> <bin folder>
# Fails when a deliverable imports anything but system DLLs, or when ddraw.dll's exports
# differ from the fourteen names and ordinals a game may link against.
set -u
objdump=$1 bin=$2
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|winmm|d3d9|d3dx9_43|msvcrt|version|imm32|uxtheme|dwmapi|ws2_32|winspool\.drv|netapi32|userenv|mpr|wtsapi32|setupapi|shlwapi|crypt32|iphlpapi|dnsapi|rpcrt4|secur32|bcrypt|ntdll|api-ms-win-.*)(\.dll)?$'
status=0
for f in "$bin"/ddraw.dll "$bin"/videosize.exe "$bin"/VarkathLauncher.exe; do
  [ -f "$f" ] || continue
  while read -r dll; do
    lower=$(tr 'A-Z' 'a-z' <<<"$dll")
    if ! grep -Eq "$allowed" <<<"$lower"; then
      echo "FAIL: $(basename "$f") imports $dll"
      status=1
    fi
  done < <("$objdump" -p "$f" | sed -n 's/^\s*DLL Name: //p')
done
[ -f "$bin/ddraw.dll" ] || { echo "FAIL: no ddraw.dll in $bin"; exit 1; }
expected="1 AcquireDDThreadLock
2 CompleteCreateSysmemSurface
3 D3DParseUnknownCommand
5 DDInternalLock
6 DDInternalUnlock
8 DirectDrawCreate
9 DirectDrawCreateClipper
10 DirectDrawCreateEx
11 DirectDrawEnumerateA
12 DirectDrawEnumerateExA
13 DirectDrawEnumerateExW
14 DirectDrawEnumerateW
16 DllGetClassObject
21 ReleaseDDThreadLock"
# objdump's name table lists "[index] name" with ordinal = index + base (base 1).
actual=$("$objdump" -p "$bin/ddraw.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
  | sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' | awk '{print $1 + 1, $2}' | sort -n)
if [ "$actual" != "$expected" ]; then
  echo "FAIL: ddraw.dll exports differ:"
  diff <(echo "$expected") <(echo "$actual")
  status=1
fi
[ $status -eq 0 ] && echo "imports and exports as expected"
exit $status
