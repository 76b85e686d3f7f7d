# Windows system DLLs bound at their first call instead of at start: each
# DLL the program imports is loaded, with every DLL it imports in turn,
# before main() runs, and under Wine that is much of the time to the first
# frame. Only what the window needs after its first paint goes here: the
# file chooser (comdlg32, which brings shell32 and the printer spooler), the
# port list's device names (setupapi) and the timer resolution (winmm).
# brindel_delay_import(<target name> <dll> <function>...) makes an imported
# library <target name> that links the functions listed through the
# delay-load helper of mingw-w64's runtime (__delayLoadHelper2).
find_program(BRINDEL_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)

function(brindel_delay_import name dll)
  set(def ${CMAKE_BINARY_DIR}/delay_import/${name}.def)
  set(lib ${CMAKE_BINARY_DIR}/delay_import/lib${name}.a)
  list(JOIN ARGN "\n" exports)
  file(WRITE ${def}.in "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
  configure_file(${def}.in ${def} COPYONLY)  # rewritten only when it changes
  add_custom_command(OUTPUT ${lib}
                     COMMAND ${BRINDEL_DLLTOOL} --input-def ${def} --output-delaylib ${lib} --dllname ${dll}
                     DEPENDS ${def} VERBATIM)
  add_custom_target(${name}_library DEPENDS ${lib})
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${lib})
  add_dependencies(${name} ${name}_library)
endfunction()

brindel_delay_import(delayed_comdlg32 comdlg32.dll GetOpenFileNameW GetSaveFileNameW)
brindel_delay_import(delayed_setupapi setupapi.dll SetupDiDestroyDeviceInfoList SetupDiEnumDeviceInfo
                     SetupDiGetClassDevsW SetupDiGetDeviceInstanceIdW SetupDiGetDeviceRegistryPropertyW
                     SetupDiOpenDevRegKey)
brindel_delay_import(delayed_winmm winmm.dll timeBeginPeriod timeEndPeriod)
