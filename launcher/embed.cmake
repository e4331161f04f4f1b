# Turns the binary resource file made by rcc into a C++ array, for the program to register.
#   cmake -DINPUT=<file.rcc> -DOUTPUT=<file.cpp> -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}\n"
  "extern const unsigned char launcherResourceData[];\n"
  "const unsigned char launcherResourceData[] = {\n${bytes}\n};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
