# Turns one file into a C++ unit that defines `std::string_view <SYMBOL>()` in namespace
# quor::embedded. Run at build time: cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P EmbedFile.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Keep the generated lines short so compilers and editors stay happy.
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include <string_view>\n\nnamespace quor::embedded {\nnamespace {\nconstexpr char k_data[] = {\n${bytes}'\\0'};\n}  // namespace\n\nstd::string_view ${SYMBOL}() { return {k_data, ${byte_count}}; }\n\n}  // namespace quor::embedded\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
