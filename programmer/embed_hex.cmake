# Writes the firmware's Intel HEX text into a C++ source, as it stands apart
# from line ends: no path and no time goes in, so the source (and the program)
# comes out the same to the byte from the same .hex.
# Usage: cmake -DHEX=brindel-board.hex -DOUT=built_in_firmware_hex.cpp -P embed_hex.cmake
file(READ "${HEX}" text)
string(REPLACE "\r" "" text "${text}")
if(NOT text MATCHES "^:[0-9A-Fa-f:\n]+$")
  message(FATAL_ERROR "${HEX} is not Intel HEX text")
endif()
string(REPLACE "\n" "\\n\"\n    \"" body "${text}")
file(WRITE "${OUT}.new"
  "// Generated from the board firmware's .hex by embed_hex.cmake; not edited by hand.\n"
  "namespace brindel::programmer {\n"
  "extern const char kBuiltInFirmwareHex[];\n"
  "const char kBuiltInFirmwareHex[] =\n"
  "    \"${body}\";\n"
  "}  // namespace brindel::programmer\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
