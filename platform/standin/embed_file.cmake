# Writes a C++ file that holds one file's bytes: -D INPUT=file -D OUTPUT=file.cpp -D SYMBOL=name (in zarvo::standin::rc).
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from ${INPUT}; edit that instead.\n#include <cstddef>\n\n"
  "namespace zarvo::standin::rc {\n\nextern const unsigned char ${SYMBOL}[] = {\n    ${bytes}};\n"
  "extern const std::size_t ${SYMBOL}Size = ${size};\n\n}  // namespace zarvo::standin::rc\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
