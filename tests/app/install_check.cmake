# Installs the build into a scratch prefix and checks the desktop layout:
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

# Both programs side by side (--demo finds the board beside itself), the
# metadata software centres read, and the licence statement under the
# package's lower-case name.
foreach(file bin/brindel bin/brindel-target share/applications/brindel.desktop
             share/metainfo/io.github.brindel.Brindel.metainfo.xml share/doc/brindel/copyright)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB icons ${PREFIX}/share/icons/hicolor/*/apps/brindel.png)
list(LENGTH icons icon_count)
if(NOT icon_count EQUAL 1 OR NOT icons MATCHES "/hicolor/([0-9]+)x([0-9]+)/apps/"
   OR NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
  message(FATAL_ERROR "expected one icon under hicolor/<n>x<n>/apps, found: ${icons}")
endif()

file(STRINGS ${PREFIX}/share/applications/brindel.desktop exec REGEX "^Exec=")
if(NOT exec MATCHES "^Exec=brindel( |$)")
  message(FATAL_ERROR "the desktop entry does not start brindel: ${exec}")
endif()

execute_process(COMMAND ${PREFIX}/bin/brindel --version OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "brindel ${VERSION}\n")
  message(FATAL_ERROR "installed brindel --version: status ${status}, output '${out}'")
endif()
file(REMOVE_RECURSE ${PREFIX})
