# Writes the string table of a resource script as C++, for the Linux build,
# where no resource compiler links it into the program.
#   cmake -DRC=vesmor.rc -DHEADER=resource.h -DOUT=strings.cpp -P StringTable.cmake
file(STRINGS "${HEADER}" defines REGEX "^#define[ \t]+[A-Za-z_0-9]+[ \t]+[0-9]+")
foreach(line IN LISTS defines)
  string(REGEX REPLACE "^#define[ \t]+([A-Za-z_0-9]+)[ \t]+([0-9]+).*" "\\1;\\2" pair "${line}")
  list(GET pair 0 name)
  list(GET pair 1 value)
  set(id_${name} ${value})
endforeach()

file(STRINGS "${RC}" lines)
set(inside FALSE)
set(entries "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*STRINGTABLE")
    set(inside TRUE)
  elseif(inside AND line MATCHES "^[ \t]*END")
    set(inside FALSE)
  elseif(inside AND line MATCHES "^[ \t]*([A-Za-z_0-9]+)[ \t]+(\"[^\"]*\")")
    set(key "${CMAKE_MATCH_1}")
    set(text "${CMAKE_MATCH_2}")
    if(key MATCHES "^[0-9]+$")
      set(id ${key})
    elseif(DEFINED id_${key})
      set(id ${id_${key}})
    else()
      message(FATAL_ERROR "${RC}: unknown string id ${key}")
    endif()
    string(APPEND entries "    {${id}, ${text}},\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()

file(WRITE "${OUT}.tmp"
  "// Generated from ${RC}; do not edit.\n"
  "#include \"core.h\"\n\n"
  "const CoreStringResource coreStringTable[] = {\n${entries}};\n"
  "const int coreStringCount = ${count};\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
