# A program's manual page names exactly the options its --help names: the
# hand-written sections (cmake/man/<program>.h2m) must not mention an option
# that is gone, and help2man must not have dropped one. man also renders the
# page without a warning, as lintian asks.
#   cmake -DPROGRAM=<built program> -DPAGE=<page.1.gz> -P man_pages_check.cmake

# Option names as a reader sees them: "-h", "--stop-after", "-platform".
function(option_names text out)
  # Brackets and semicolons would bend CMake's list splitting ("[--link PATH]").
  string(REGEX REPLACE "[][;]" " " text "${text}")
  string(REGEX MATCHALL "(^|[^A-Za-z0-9_-])--?[a-z][a-z-]*" found "${text}")
  set(names)
  foreach(match IN LISTS found)
    string(REGEX REPLACE "^[^-]" "" match "${match}")
    list(APPEND names "${match}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help: status ${status}")
endif()

set(ENV{LC_ALL} C.UTF-8)
set(ENV{MANWIDTH} 80)
set(ENV{MANROFFSEQ} "")
execute_process(COMMAND man --warnings -E UTF-8 -l -Tutf8 -Z ${PAGE}
                OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man warns about ${PAGE} (status ${status}):\n${warnings}")
endif()
# Plain text: no hyphenation, no overstrike, so option names come out whole.
set(ENV{MANWIDTH} 1000)
execute_process(COMMAND man -E ascii -l ${PAGE} COMMAND col -b
                OUTPUT_VARIABLE page RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "man -l ${PAGE}: status ${status}")
endif()

option_names("${help}" help_options)
option_names("${page}" page_options)
if(NOT help_options)
  message(FATAL_ERROR "no options found in ${PROGRAM} --help")
endif()
if(NOT help_options STREQUAL page_options)
  message(FATAL_ERROR "${PAGE} is out of step with ${PROGRAM} --help\n"
                      "  --help names: ${help_options}\n  the page names: ${page_options}")
endif()
message(STATUS "${PAGE}: ${page_options}")
