# Sources of the libraries: every .cpp below the library's folders, so adding a file needs no
# edit here (CONFIGURE_DEPENDS re-globs on each build). The top-level files of src/ (data
# folder, log, localization, options, ...) belong to the core too; main.cpp is the executable.
file(GLOB_RECURSE QUARREND_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/core/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/io/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/scripting/*.cpp
)
file(GLOB QUARREND_TOP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
list(REMOVE_ITEM QUARREND_TOP_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp)
list(APPEND QUARREND_CORE_SOURCES ${QUARREND_TOP_SOURCES})
