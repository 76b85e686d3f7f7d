# brindel.exe's packages, both at the top of the build tree: an NSIS installer
# (64-bit, so "Target amd64-unicode") and a zip holding just the program.
find_program(BRINDEL_MAKENSIS makensis)

set(BRINDEL_EXE $<TARGET_FILE:brindel>)
set(BRINDEL_INSTALLER ${CMAKE_BINARY_DIR}/brindel-${PROJECT_VERSION}-setup.exe)
set(BRINDEL_ZIP ${CMAKE_BINARY_DIR}/brindel-${PROJECT_VERSION}-win64.zip)

# The .nsi names the program through a generator expression, so it is written
# in two steps: configure, then generate at build-system time.
configure_file(installer.nsi.in ${CMAKE_CURRENT_BINARY_DIR}/installer.nsi.configured @ONLY)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/installer.nsi
     INPUT ${CMAKE_CURRENT_BINARY_DIR}/installer.nsi.configured)

add_custom_command(OUTPUT ${BRINDEL_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${BRINDEL_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${BRINDEL_ZIP} --format=zip -- $<TARGET_FILE_NAME:brindel>
  WORKING_DIRECTORY $<TARGET_FILE_DIR:brindel>
  DEPENDS brindel
  COMMENT "Zipping brindel.exe")
set(brindel_packages ${BRINDEL_ZIP})

if(BRINDEL_MAKENSIS)
  add_custom_command(OUTPUT ${BRINDEL_INSTALLER}
    COMMAND ${BRINDEL_MAKENSIS} -V2 -NOCD ${CMAKE_CURRENT_BINARY_DIR}/installer.nsi
    DEPENDS brindel ${CMAKE_CURRENT_BINARY_DIR}/installer.nsi ${BRINDEL_RES_DIR}/brindel.ico
    COMMENT "Building the installer with NSIS")
  list(APPEND brindel_packages ${BRINDEL_INSTALLER})
else()
  message(STATUS "makensis not found (Debian package nsis): no installer is built")
endif()

add_custom_target(brindel_packages ALL DEPENDS ${brindel_packages})
