# Arduino's bootloaders (Debian's arduino-core-avr), test input only: they
# make the simulated chip an Uno or a Nano. Files of this machine, in a cross
# build too. Gives BRINDEL_OPTIBOOT_HEX and BRINDEL_OLD_BOOTLOADER_HEX and,
# where both are there, brindel_test_bootloaders: tests/support/bootloaders.h,
# the one table of them that the tests and the bench share.
#
# The optiboot is built here from Debian's own source, as its Makefile's
# atmega328 target builds the Uno's: Debian's prebuilt optiboot_atmega328.hex
# does not fit an Uno's 512-byte boot section (avr-gcc 5 makes it 534 bytes,
# 0x7E00..0x8013: its last functions overlap the version word at 0x7FFE and
# run past the flash), so no Uno carries it. The Makefile's options, with
# -mrelax for the -mshort-calls that newer avr-gcc drops (as upstream Optiboot
# does), and two that only lay out the same code tighter: -fno-tree-scev-cprop
# (no loop-exit values computed ahead) and -ffunction-sections (with the
# Makefile's --gc-sections and --relax: short calls between the functions).
# 504 bytes, version 4.4 at 0x7FFE; firmware.chip.IntelHex checks it.
set(arduino_bootloaders /usr/share/arduino/hardware/arduino/avr/bootloaders)
find_file(BRINDEL_OPTIBOOT_SOURCE optiboot.c PATHS ${arduino_bootloaders}/optiboot NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
find_file(BRINDEL_OLD_BOOTLOADER_HEX ATmegaBOOT_168_atmega328.hex PATHS ${arduino_bootloaders}/atmega NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
find_program(BRINDEL_AVR_GCC avr-gcc NO_CMAKE_FIND_ROOT_PATH)
find_program(BRINDEL_AVR_OBJCOPY avr-objcopy NO_CMAKE_FIND_ROOT_PATH)
if(BRINDEL_OPTIBOOT_SOURCE AND BRINDEL_AVR_GCC AND BRINDEL_AVR_OBJCOPY AND NOT TARGET brindel_optiboot_uno)
  set(optiboot_dir ${CMAKE_BINARY_DIR}/bootloaders)
  set(optiboot_elf ${optiboot_dir}/optiboot_atmega328_uno.elf)
  set(optiboot_hex ${optiboot_dir}/optiboot_atmega328_uno.hex)
  add_custom_command(
    OUTPUT ${optiboot_hex}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${optiboot_dir}
    COMMAND ${BRINDEL_AVR_GCC} -g -Wall -Os -fno-inline-small-functions -fno-split-wide-types -mrelax
            -fno-tree-scev-cprop -ffunction-sections -mmcu=atmega328p -DF_CPU=16000000L
            -DLED_START_FLASHES=3 -DBAUD_RATE=115200
            -Wl,--section-start=.text=0x7e00 -Wl,--section-start=.version=0x7ffe
            -Wl,--relax -Wl,--gc-sections -nostartfiles -nostdlib
            -o ${optiboot_elf} ${BRINDEL_OPTIBOOT_SOURCE}
    COMMAND ${BRINDEL_AVR_OBJCOPY} -j .text -j .data -j .version --set-section-flags .version=alloc,load
            -O ihex ${optiboot_elf} ${optiboot_hex}
    DEPENDS ${BRINDEL_OPTIBOOT_SOURCE}
    COMMENT "Building the Uno's optiboot from Debian's source (avr-gcc, 512-byte boot section)"
    VERBATIM)
  add_custom_target(brindel_optiboot_uno ALL DEPENDS ${optiboot_hex})
  set(BRINDEL_OPTIBOOT_HEX ${optiboot_hex} CACHE FILEPATH "The Uno's optiboot, built from Debian's source" FORCE)
endif()
if(BRINDEL_OPTIBOOT_HEX AND BRINDEL_OLD_BOOTLOADER_HEX AND TARGET brindel_optiboot_uno
   AND NOT TARGET brindel_test_bootloaders)
  add_library(brindel_test_bootloaders INTERFACE)
  add_dependencies(brindel_test_bootloaders brindel_optiboot_uno)
  target_include_directories(brindel_test_bootloaders INTERFACE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(brindel_test_bootloaders INTERFACE
    BRINDEL_OPTIBOOT_HEX="${BRINDEL_OPTIBOOT_HEX}" BRINDEL_OLD_BOOTLOADER_HEX="${BRINDEL_OLD_BOOTLOADER_HEX}")
endif()
