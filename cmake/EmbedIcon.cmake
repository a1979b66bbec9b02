# cmake -DINPUT=icon.png -DOUTPUT=icon.cpp -P EmbedIcon.cmake: writes a source file that defines the
# application icon the interface kit shows (gApplicationIconPNG, gApplicationIconPNGSize).
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _length)
math(EXPR _size "${_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n\t"
  _bytes "${_bytes}")
file(WRITE "${OUTPUT}.new" "// Made by the build from ${INPUT}.
#include <cstddef>

extern \"C\" {
extern const unsigned char gApplicationIconPNG[] = {\n\t${_bytes}\n};
extern const size_t gApplicationIconPNGSize = ${_size};
}
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
