# Builds the page from page.html with the style and the script put in their places, checks
# that neither can end its element early, and writes it as a C++ source of two byte arrays:
# the page before the data and after it. The script is the parts in SCRIPTS, a list of
# files in the report folder, one after another in that order.
#   cmake -DSOURCE_DIR=<report folder> "-DSCRIPTS=<a.js;b.js;...>" -DOUTPUT=<file.cpp>
#         -P embed.cmake
cmake_minimum_required(VERSION 3.20)
file(READ "${SOURCE_DIR}/page.html" page)
file(READ "${SOURCE_DIR}/page.css" style)

# Whether `text` holds something that would end its element in the page early.
function(check_inside text tag file)
  string(TOLOWER "${text}" lower)
  string(FIND "${lower}" "</${tag}" elementEnd)
  string(FIND "${lower}" "<!--" comment)
  if(NOT elementEnd EQUAL -1 OR NOT comment EQUAL -1)
    message(FATAL_ERROR "${file} holds text that would end its element")
  endif()
endfunction()
check_inside("${style}" style page.css)

if(NOT SCRIPTS)
  message(FATAL_ERROR "no script parts given in SCRIPTS")
endif()
# Each part starts on a line of its own under its file's name, for reading the built page.
set(script "")
foreach(part IN LISTS SCRIPTS)
  file(READ "${SOURCE_DIR}/${part}" text)
  check_inside("${text}" script ${part})
  string(APPEND script "// ---- ${part}\n${text}")
  if(NOT text MATCHES "\n$")
    string(APPEND script "\n")
  endif()
endforeach()

foreach(marker "/*@style@*/" "//@script@" "@data@")
  string(FIND "${page}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "page.html has no ${marker}")
  endif()
endforeach()
string(REPLACE "/*@style@*/" "${style}" page "${page}")
string(REPLACE "//@script@" "${script}" page "${page}")
string(FIND "${page}" "@data@" dataAt)
string(SUBSTRING "${page}" 0 ${dataAt} head)
math(EXPR tailAt "${dataAt} + 6")
string(SUBSTRING "${page}" ${tailAt} -1 tail)

function(byte_list text variable)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line.
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
  set(${variable} "${bytes}" PARENT_SCOPE)
endfunction()
byte_list("${head}" headBytes)
byte_list("${tail}" tailBytes)

file(WRITE "${OUTPUT}.new" "// Made by embed.cmake from the files in src/arena/report/; edit those.
#include \"arena/report/report_page.h\"

namespace mill::arena {

namespace {

constexpr unsigned char Head[] = {
${headBytes}};
constexpr unsigned char Tail[] = {
${tailBytes}};

}  // namespace

std::string_view reportPageHead() {
  return {reinterpret_cast<const char*>(Head), sizeof Head};
}

std::string_view reportPageTail() {
  return {reinterpret_cast<const char*>(Tail), sizeof Tail};
}

}  // namespace mill::arena
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
