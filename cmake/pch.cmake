# Precompiled headers. Most files of the program include the project's record (directly or through
# the app's context), and with it the node kinds, the layers, the stores and much of the standard
# library: parsing those headers again was most of the compile time of a typical file (an app file
# spent nine tenths of it in the parser). Each library and test binary parses them once into a
# precompiled header that its files load instead.
#
# Files still include what they use: the fuzz build compiles the program's sources without
# precompiled headers (scripts/fuzz.sh), so a missing include fails there. Generated files (embedded
# data, translation tables) hold arrays and no project code and are left without.
option(QUARREND_PCH "Precompile the headers most files include" ON)

set(QUARREND_PCH_CORE
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <map> <memory> <mutex>
  <optional> <set> <string> <string_view> <unordered_map> <unordered_set> <utility> <variant>
  <vector>
  [["core/project/terrain_project.hpp"]])
set(QUARREND_PCH_APP ${QUARREND_PCH_CORE}
  <imgui.h>
  [["app/kit/shell/app_context.hpp"]]
  [["render/terrain/terrain_renderer.hpp"]])
set(QUARREND_PCH_TESTS ${QUARREND_PCH_APP} <gtest/gtest.h>)

# Gives `target` the precompiled headers of `list` (QUARREND_PCH_CORE, _APP or _TESTS).
function(quarrend_pch target list)
  if(NOT QUARREND_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${${list}})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 forgets, for code read from a precompiled header, that the standard library's headers
    # are system headers, and reports there its known false warnings on std::string's inlined
    # copies (bounds, overflowing writes, overreads, overlaps). Out-of-bounds accesses stay checked
    # by the sanitizer stage and by the fuzz build, which compiles without precompiled headers.
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "^${CMAKE_BINARY_DIR}/")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
