# Writes a C++ source that holds one file's bytes as a constant array, for data the program
# carries inside its executable (fonts, icon). Run with -DINPUT= -DOUTPUT= -DSYMBOL= -DNAMESPACE=,
# where SYMBOL is a function name in namespace NAMESPACE returning a span over the bytes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Sixty-four bytes a line keeps the generated source readable in an editor and diff.
string(REGEX REPLACE "(................................................................................................................................)" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} at build time; do not edit.
#include <cstddef>
#include <span>

namespace ${NAMESPACE} {
namespace {
alignas(16) const unsigned char kBytes[${size}] = {
${bytes}
};
}  // namespace

std::span<const unsigned char> ${SYMBOL}() { return {kBytes, ${size}}; }

}  // namespace ${NAMESPACE}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
