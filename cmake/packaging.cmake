# Installing and packaging: the programs in bin/, their manual pages, the
# desktop entry, icon and AppStream metadata in the usual share folders, the
# board firmware in share/brindel, a udev rule for USB serial ports, the
# licence and changelog in share/doc/brindel, and a Debian package through
# CPack (scripts/package.sh builds it). The version everywhere is the
# project's (CMakeLists.txt); cmake/debian/changelog starts with the same one.
include(GNUInstallDirs)

# Folders made by the install get these modes whatever the umask, so a
# package built under umask 002 matches one built under 022.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(BRINDEL_MAINTAINER "Brindel developers <brindel-dev@users.noreply.github.com>")
set(BRINDEL_HOMEPAGE "https://github.com/brindel/brindel")
# Not CMAKE_INSTALL_DOCDIR: that follows the project's capitalised name.
set(BRINDEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/brindel)

foreach(program brindel brindel-target)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT brindel)
  endif()
endforeach()

# brindel --simulate runs a firmware on the simulated chip, a helper of the
# program's own (GPL-3.0-or-later with libsimavr, which it links): in
# /usr/lib/brindel, where brindel looks for it beside its bin/ folder.
if(TARGET brindel AND TARGET brindel-board-sim)
  install(TARGETS brindel-board-sim RUNTIME DESTINATION lib/brindel COMPONENT brindel)
endif()

set(_brindel_desktop ${CMAKE_SOURCE_DIR}/res/brindel.desktop)
if(EXISTS ${_brindel_desktop})
  install(FILES ${_brindel_desktop} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT brindel)
endif()

# Where software centres look for the application's description.
set(_brindel_metainfo ${CMAKE_SOURCE_DIR}/res/io.github.brindel.Brindel.metainfo.xml)
if(EXISTS ${_brindel_metainfo} AND TARGET brindel)
  install(FILES ${_brindel_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT brindel)
endif()

# The icon goes into hicolor once per size drawn (res/icons, and the largest
# as res/brindel.png), each under its own size read from the PNG header
# (width at byte 16, height at byte 20, big-endian).
file(GLOB _brindel_icons ${CMAKE_SOURCE_DIR}/res/brindel.png ${CMAKE_SOURCE_DIR}/res/icons/brindel-*.png)
foreach(_brindel_icon IN LISTS _brindel_icons)
  file(READ ${_brindel_icon} _brindel_png_head LIMIT 24 HEX)
  string(SUBSTRING "${_brindel_png_head}" 0 16 _brindel_png_magic)
  if(NOT _brindel_png_magic STREQUAL "89504e470d0a1a0a")
    message(WARNING "${_brindel_icon} is not a PNG file; it is not installed")
    continue()
  endif()
  string(SUBSTRING "${_brindel_png_head}" 32 8 _w)
  string(SUBSTRING "${_brindel_png_head}" 40 8 _h)
  math(EXPR _w "0x${_w}")
  math(EXPR _h "0x${_h}")
  if(NOT _w EQUAL _h)
    message(WARNING "${_brindel_icon} is ${_w}x${_h}; hicolor icons should be square")
  endif()
  install(FILES ${_brindel_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_w}x${_h}/apps
          RENAME brindel.png COMPONENT brindel)
endforeach()

# The board firmware, for avrdude (firmware/README.md): data beside the
# programs, when avr-gcc built it.
if(TARGET brindel_firmware)
  install(FILES ${CMAKE_BINARY_DIR}/firmware/brindel-board.hex DESTINATION ${CMAKE_INSTALL_DATADIR}/brindel
          COMPONENT brindel)
endif()

# The person at the desk may open USB boards and cables without the group
# "dialout" (the rule file says which ports, and why that is safe). Not
# CMAKE_INSTALL_LIBDIR, which is multiarch on Debian: udev reads
# <prefix>/lib/udev/rules.d, /usr/local's too.
if(TARGET brindel)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/udev/60-brindel-serial.rules DESTINATION lib/udev/rules.d
          COMPONENT brindel)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/manpages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake)

set(CPACK_PACKAGE_NAME brindel)
set(CPACK_PACKAGE_VENDOR "Brindel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${BRINDEL_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY brindel)
set(CPACK_STRIP_FILES ON)
if(CMAKE_STRIP)
  set(CPACK_BRINDEL_STRIP ${CMAKE_STRIP})
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/strip_notes.cmake)
endif()
set(CPACK_GENERATOR DEB)
# One package from both components: what any install gets, and the files only
# a Debian package carries (debian_docs.cmake).
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};brindel;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision: the package's version is the top entry of cmake/debian/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${BRINDEL_HOMEPAGE}")
# The synopsis comes from the summary above; this is the text under it.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Shows a three-lamp road signal and a pedestrian signal and mirrors the phase\n"
    "that the board reports over a serial line. brindel --program-board PORT\n"
    "writes the board's firmware (included), or a firmware file of one's own,\n"
    "into an Arduino Uno or Nano. brindel --demo talks to a simulated board inside\n"
    "the program, to try the window without a board; brindel --simulate FILE.hex\n"
    "runs a firmware of one's own on a simulated ATmega328P (libsimavr);\n"
    "brindel-target is a simulated board on a pseudo-terminal or serial device,\n"
    "for testing. A udev rule lets the person at the computer open USB boards and\n"
    "cables without the group dialout.")
# Depends: worked out by dpkg-shlibdeps (dpkg-dev) from the programs' libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's window-system plugins are loaded at run time, so shlibdeps cannot see
# them; nor the face the window is laid out for (Liberation Sans, which stands
# in for Arial and the dialog font): without it the window shrinks a text's
# font to keep its words whole (ui/qt/text_fit.h), with it it looks as drawn.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation")
include(CPack)
