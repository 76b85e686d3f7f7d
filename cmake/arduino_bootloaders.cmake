# Arduino's bootloaders (Debian's arduino-core-avr), test input only: they
# make the simulated chip an Uno or a Nano. Files of this machine, in a cross
# build too. Gives BRINDEL_OPTIBOOT_HEX and BRINDEL_OLD_BOOTLOADER_HEX and,
# where both are there, brindel_test_bootloaders: tests/support/bootloaders.h,
# the one table of them that the tests and the bench share.
set(arduino_bootloaders /usr/share/arduino/hardware/arduino/avr/bootloaders)
find_file(BRINDEL_OPTIBOOT_HEX optiboot_atmega328.hex PATHS ${arduino_bootloaders}/optiboot NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
find_file(BRINDEL_OLD_BOOTLOADER_HEX ATmegaBOOT_168_atmega328.hex PATHS ${arduino_bootloaders}/atmega NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(BRINDEL_OPTIBOOT_HEX AND BRINDEL_OLD_BOOTLOADER_HEX AND NOT TARGET brindel_test_bootloaders)
  add_library(brindel_test_bootloaders INTERFACE)
  target_include_directories(brindel_test_bootloaders INTERFACE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(brindel_test_bootloaders INTERFACE
    BRINDEL_OPTIBOOT_HEX="${BRINDEL_OPTIBOOT_HEX}" BRINDEL_OLD_BOOTLOADER_HEX="${BRINDEL_OLD_BOOTLOADER_HEX}")
endif()
