# brindel_avr_firmware(NAME SOURCES file... [DEPENDS file...] [OPTIONS flag...]
#                      [THEN command...] [COMMENT words])
# Builds NAME.elf with avr-gcc for the board's ATmega328P at 16 MHz, then
# NAME.hex from it for avrdude and Brindel's programmer. THEN runs after the
# link, in the same step (the firmware's size report).
function(brindel_avr_firmware name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMMENT" "SOURCES;DEPENDS;OPTIONS;THEN")
  set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  set(hex ${CMAKE_CURRENT_BINARY_DIR}/${name}.hex)
  set(then "")
  if(arg_THEN)
    set(then COMMAND ${arg_THEN})
  endif()
  add_custom_command(
    OUTPUT ${elf}
    COMMAND ${BRINDEL_AVR_GCC} -mmcu=atmega328p -DF_CPU=16000000UL -std=c11 -Os -g -Wall -Wextra -Wpedantic
            ${arg_OPTIONS} ${arg_SOURCES} -o ${elf}
    ${then}
    DEPENDS ${arg_SOURCES} ${arg_DEPENDS}
    COMMENT "Building ${arg_COMMENT} ${name}.elf"
    VERBATIM)
  add_custom_command(
    OUTPUT ${hex}
    COMMAND ${BRINDEL_AVR_OBJCOPY} -O ihex -R .eeprom ${elf} ${hex}
    DEPENDS ${elf}
    COMMENT "Writing ${name}.hex"
    VERBATIM)
endfunction()
