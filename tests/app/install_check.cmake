# Installs the build as a distribution's package build does (DESTDIR, prefix
# /usr) into a scratch root and checks what lands there: exactly the files a
# distribution wants, where GNUInstallDirs puts them, none naming the build
# or source folder, and the installed program runs.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DROOT=... -DVERSION=... -P install_check.cmake
file(REMOVE_RECURSE ${ROOT})
set(prefix /usr)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${ROOT}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(installed_root ${ROOT}${prefix})

# Both programs side by side (--demo finds the board beside itself), their
# manual pages, the metadata software centres read, the licence statement
# and README under the package's lower-case name, the board firmware as data
# (for avrdude; the program carries its own copy) and the udev rule that lets
# the person at the desk open a USB board; and, where the build has it, the
# simulated chip that brindel --simulate runs, as a helper in lib/brindel.
# No test program, nothing only a Debian package carries.
set(expected
    bin/brindel
    bin/brindel-target
    lib/udev/rules.d/60-brindel-serial.rules
    share/brindel/brindel-board.hex
    share/applications/brindel.desktop
    share/doc/brindel/README.md.gz
    share/doc/brindel/copyright
    share/icons/hicolor/16x16/apps/brindel.png
    share/icons/hicolor/24x24/apps/brindel.png
    share/icons/hicolor/32x32/apps/brindel.png
    share/icons/hicolor/48x48/apps/brindel.png
    share/icons/hicolor/256x256/apps/brindel.png
    share/man/man1/brindel-target.1.gz
    share/man/man1/brindel.1.gz
    share/metainfo/io.github.brindel.Brindel.metainfo.xml)
if(EXISTS ${BUILD_DIR}/brindel-board-sim)
  list(APPEND expected lib/brindel/brindel-board-sim)
endif()
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${installed_root} ${installed_root}/*)
file(GLOB_RECURSE everything LIST_DIRECTORIES false ${ROOT}/*)
list(LENGTH found found_count)
list(LENGTH everything everything_count)
if(NOT found_count EQUAL everything_count)
  message(FATAL_ERROR "files installed outside ${prefix}: ${everything}")
endif()
# Each icon lies under its own size: the PNG header's width and height
# (bytes 16 and 20, big-endian) are its folder's.
set(listed ${found})
foreach(file IN LISTS found)
  if(file MATCHES "^share/icons/hicolor/([0-9]+)x([0-9]+)/")
    set(folder_size "${CMAKE_MATCH_1}x${CMAKE_MATCH_2}")
    file(READ ${installed_root}/${file} head LIMIT 24 HEX)
    string(SUBSTRING "${head}" 32 8 width)
    string(SUBSTRING "${head}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT "${width}x${height}" STREQUAL folder_size)
      message(FATAL_ERROR "${file} is ${width}x${height}")
    endif()
  endif()
endforeach()
list(SORT listed)
list(SORT expected)
if(NOT listed STREQUAL expected)
  set(extra ${listed})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${listed})
  message(FATAL_ERROR "installed files differ from the expected list\n"
                      "  not expected: ${extra}\n  missing: ${missing}")
endif()

# A build or source folder inside an installed file (a run path, a debug
# information path, a generated file) ties it to this machine. A sanitized
# build is never shipped, and its checks carry source paths of their own.
if(NOT SANITIZED)
  foreach(file IN LISTS found)
    file(STRINGS ${installed_root}/${file} strings)
    foreach(folder ${BUILD_DIR} ${SOURCE_DIR})
      string(FIND "${strings}" "${folder}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${file} names the folder ${folder}")
      endif()
    endforeach()
  endforeach()
endif()

file(STRINGS ${installed_root}/share/applications/brindel.desktop exec REGEX "^Exec=")
if(NOT exec MATCHES "^Exec=brindel( |$)")
  message(FATAL_ERROR "the desktop entry does not start brindel: ${exec}")
endif()

execute_process(COMMAND ${installed_root}/bin/brindel --version OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out STREQUAL "brindel ${VERSION}\n")
  message(FATAL_ERROR "installed brindel --version: status ${status}, output '${out}'")
endif()
file(REMOVE_RECURSE ${ROOT})
