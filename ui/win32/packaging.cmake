# brindel.exe's packages, both at the top of the build tree: an NSIS installer
# (64-bit, so "Target amd64-unicode") and a zip, each holding the program and
# its console companion brindel.com (for command prompts and scripts), the
# board firmware brindel-board.hex (for avrdude) beside it, the GPL as
# LICENSE.txt and a short README.txt, both with Windows line ends for Notepad.
# Both come out byte for byte the same from the same source: no file times in
# the installer, and the zip's one time is SOURCE_DATE_EPOCH's.
find_program(BRINDEL_MAKENSIS makensis)
find_package(Python3 COMPONENTS Interpreter)

set(BRINDEL_EXE $<TARGET_FILE:brindel>)
set(BRINDEL_COM $<TARGET_FILE:brindel_console>)
set(BRINDEL_INSTALLER ${CMAKE_BINARY_DIR}/brindel-${PROJECT_VERSION}-setup.exe)
set(BRINDEL_ZIP ${CMAKE_BINARY_DIR}/brindel-${PROJECT_VERSION}-win64.zip)

# The firmware comes from this build's firmware/ (avr-gcc beside the Windows
# compiler): the same .hex that brindel.exe carries inside.

configure_file(README.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
set(BRINDEL_README_TXT ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
set(BRINDEL_LICENSE_TXT ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)

# The zip's time stamp: the last commit's. Kept in a file that changes only
# with it, so a new commit rewrites the zip and nothing else does.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/source-date-epoch.sh
                OUTPUT_VARIABLE BRINDEL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(_brindel_epoch_file ${CMAKE_CURRENT_BINARY_DIR}/source_date_epoch)
file(CONFIGURE OUTPUT ${_brindel_epoch_file} CONTENT "${BRINDEL_SOURCE_DATE_EPOCH}\n")

# The .nsi names the program through a generator expression, so it is written
# in two steps: configure, then generate at build-system time.
configure_file(installer.nsi.in ${CMAKE_CURRENT_BINARY_DIR}/installer.nsi.configured @ONLY)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/installer.nsi
     INPUT ${CMAKE_CURRENT_BINARY_DIR}/installer.nsi.configured)

set(brindel_packages)
if(Python3_Interpreter_FOUND)
  add_custom_command(OUTPUT ${BRINDEL_ZIP}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${BRINDEL_SOURCE_DATE_EPOCH}
            ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/write_zip.py ${BRINDEL_ZIP} ${BRINDEL_EXE} ${BRINDEL_COM}
            ${BRINDEL_FIRMWARE_HEX} ${BRINDEL_LICENSE_TXT} ${BRINDEL_README_TXT}
    DEPENDS brindel brindel_console ${BRINDEL_FIRMWARE_HEX} ${BRINDEL_LICENSE_TXT} ${BRINDEL_README_TXT}
            ${PROJECT_SOURCE_DIR}/cmake/write_zip.py ${_brindel_epoch_file}
    COMMENT "Zipping brindel.exe, brindel.com, brindel-board.hex, LICENSE.txt and README.txt"
    VERBATIM)
  list(APPEND brindel_packages ${BRINDEL_ZIP})
else()
  message(STATUS "python3 not found: no zip is built")
endif()

if(BRINDEL_MAKENSIS)
  add_custom_command(OUTPUT ${BRINDEL_INSTALLER}
    COMMAND ${BRINDEL_MAKENSIS} -V2 -NOCD -INPUTCHARSET UTF8 ${CMAKE_CURRENT_BINARY_DIR}/installer.nsi
    DEPENDS brindel brindel_console ${CMAKE_CURRENT_BINARY_DIR}/installer.nsi ${BRINDEL_RES_DIR}/brindel.ico
            ${PROJECT_SOURCE_DIR}/LICENSE ${BRINDEL_FIRMWARE_HEX} ${BRINDEL_LICENSE_TXT} ${BRINDEL_README_TXT}
    COMMENT "Building the installer with NSIS")
  list(APPEND brindel_packages ${BRINDEL_INSTALLER})
else()
  message(STATUS "makensis not found (Debian package nsis): no installer is built")
endif()

add_custom_target(brindel_packages ALL DEPENDS ${brindel_packages})
