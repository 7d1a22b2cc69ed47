# Writes OUTPUT, a header that holds each file of INPUTS, byte for byte, as a
# std::string_view named by the matching entry of NAMES.
set(header "#pragma once\n\n#include <string_view>\n\n// Generated from the files named below; edit those, not this.\n")
foreach(input name IN ZIP_LISTS INPUTS NAMES)
  file(READ "${input}" bytes HEX)
  string(LENGTH "${bytes}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  get_filename_component(file "${input}" NAME)
  string(APPEND header "\n// ${file}\ninline constexpr char ${name}Bytes[] = {${bytes}};\n"
         "inline constexpr std::string_view ${name}{${name}Bytes, ${size}};\n")
endforeach()
file(WRITE "${OUTPUT}" "${header}")
