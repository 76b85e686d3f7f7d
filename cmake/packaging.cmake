# Installing and packaging: the programs in bin/, the desktop entry and the
# icon in the usual share folders, and a Debian package through CPack. The
# version everywhere is the project's (CMakeLists.txt).
include(GNUInstallDirs)

foreach(program brindel brindel-target)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT brindel)
  endif()
endforeach()

set(_brindel_desktop ${CMAKE_SOURCE_DIR}/res/brindel.desktop)
if(EXISTS ${_brindel_desktop})
  install(FILES ${_brindel_desktop} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT brindel)
endif()

# The icon goes into hicolor under its own size, read from the PNG header
# (width at byte 16, height at byte 20, big-endian).
set(_brindel_icon ${CMAKE_SOURCE_DIR}/res/brindel.png)
if(EXISTS ${_brindel_icon})
  file(READ ${_brindel_icon} _brindel_png_head LIMIT 24 HEX)
  string(SUBSTRING "${_brindel_png_head}" 0 16 _brindel_png_magic)
  if(_brindel_png_magic STREQUAL "89504e470d0a1a0a")
    string(SUBSTRING "${_brindel_png_head}" 32 8 _w)
    string(SUBSTRING "${_brindel_png_head}" 40 8 _h)
    math(EXPR _w "0x${_w}")
    math(EXPR _h "0x${_h}")
    if(NOT _w EQUAL _h)
      message(WARNING "res/brindel.png is ${_w}x${_h}; hicolor icons should be square")
    endif()
    install(FILES ${_brindel_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_w}x${_h}/apps
            COMPONENT brindel)
  else()
    message(WARNING "res/brindel.png is not a PNG file; the icon is not installed")
  endif()
endif()

set(CPACK_PACKAGE_NAME brindel)
set(CPACK_PACKAGE_VENDOR "Brindel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Brindel developers <brindel@localhost>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY brindel)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis comes from the summary above; this is the text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Shows a three-lamp road signal and a pedestrian signal and mirrors the phase\nthat the board reports over a serial line. brindel --demo runs a simulated\nboard (brindel-target) on a pseudo-terminal.")
# Depends: worked out by dpkg-shlibdeps (dpkg-dev) from the programs' libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's window-system plugins are loaded at run time, so shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
include(CPack)
