# Manual pages brindel(1) and brindel-target(1), made by help2man from each
# program's own --help, so they cannot fall behind its options; the extra
# sections (files, examples, see also) come from cmake/man/<program>.h2m.
# Compressed as Debian wants them (gzip -9, no name or time stamp).
find_program(BRINDEL_HELP2MAN help2man)
find_program(BRINDEL_GZIP gzip)
if(CMAKE_CROSSCOMPILING OR NOT BRINDEL_HELP2MAN OR NOT BRINDEL_GZIP)
  message(STATUS "help2man or gzip missing, or cross-compiling: no manual pages")
  return()
endif()

# One line for the NAME section of each page.
set(_brindel_man_name_brindel "front end for a road-signal demonstration board on a serial line")
set(_brindel_man_name_brindel-target "simulated road-signal board for brindel on a serial line")

set(BRINDEL_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(BRINDEL_MAN_PAGES)
foreach(program brindel brindel-target)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(include_file ${CMAKE_CURRENT_LIST_DIR}/man/${program}.h2m)
  set(page ${BRINDEL_MAN_DIR}/${program}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRINDEL_MAN_DIR}
    # brindel-target has no --version of its own: the project's version stands in.
    COMMAND ${BRINDEL_HELP2MAN} --no-info --section=1 --name=${_brindel_man_name_${program}}
            --version-string=${PROJECT_VERSION} --include=${include_file}
            --output=${page} $<TARGET_FILE:${program}>
    COMMAND ${BRINDEL_GZIP} -9 -n -f ${page}
    DEPENDS ${program} ${include_file}
    COMMENT "Manual page ${program}(1)"
    VERBATIM)
  list(APPEND BRINDEL_MAN_PAGES ${page}.gz)
endforeach()

if(BRINDEL_MAN_PAGES)
  add_custom_target(brindel_man ALL DEPENDS ${BRINDEL_MAN_PAGES})
  install(FILES ${BRINDEL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT brindel)
endif()
