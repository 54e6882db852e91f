# Builds the page from page.html with the style and the script put in their places, checks
# that neither can end its element early, and writes it as a C++ source of two byte arrays:
# the page before the data and after it.
#   cmake -DSOURCE_DIR=<report folder> -DOUTPUT=<file.cpp> -P embed.cmake
cmake_minimum_required(VERSION 3.20)
file(READ "${SOURCE_DIR}/page.html" page)
file(READ "${SOURCE_DIR}/page.css" style)
file(READ "${SOURCE_DIR}/page.js" script)

string(TOLOWER "${style}" lowerStyle)
string(TOLOWER "${script}" lowerScript)
string(FIND "${lowerStyle}" "</style" styleEnd)
string(FIND "${lowerScript}" "</script" scriptEnd)
string(FIND "${lowerScript}" "<!--" scriptComment)
if(NOT styleEnd EQUAL -1 OR NOT scriptEnd EQUAL -1 OR NOT scriptComment EQUAL -1)
  message(FATAL_ERROR "page.css or page.js holds text that would end its element")
endif()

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
