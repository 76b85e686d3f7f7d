# What Debian wants in /usr/share/doc/brindel: the machine-readable licence
# statement, the package's changelog (gzip -9, no name or time stamp) and the
# README for users.
set(_brindel_debian_dir ${CMAKE_CURRENT_LIST_DIR}/debian)
install(FILES ${_brindel_debian_dir}/copyright DESTINATION ${BRINDEL_DOC_DIR} COMPONENT brindel)

# Only where a lintian warning is plainly wrong, each with its reason. Like
# the Debian changelog below, it is for the Debian package alone: a plain
# install (or another distribution's package) leaves it out.
install(FILES ${_brindel_debian_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME brindel COMPONENT debian EXCLUDE_FROM_ALL)

find_program(BRINDEL_GZIP gzip)
if(NOT BRINDEL_GZIP)
  message(STATUS "gzip missing: the changelog and README are not installed")
  return()
endif()

# Larger documents go in compressed, as dh_compress would leave them.
set(_brindel_docs
    ${_brindel_debian_dir}/changelog changelog.Debian debian
    ${CMAKE_SOURCE_DIR}/README.md README.md brindel)
set(_brindel_doc_outputs)
while(_brindel_docs)
  list(POP_FRONT _brindel_docs source name component)
  set(copy ${CMAKE_BINARY_DIR}/doc/${name})
  set(output ${copy}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${BRINDEL_GZIP} -9 -n -f ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND _brindel_doc_outputs ${output})
  set(exclude)
  if(component STREQUAL "debian")
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${output} DESTINATION ${BRINDEL_DOC_DIR} COMPONENT ${component} ${exclude})
endwhile()
add_custom_target(brindel_docs ALL DEPENDS ${_brindel_doc_outputs})
