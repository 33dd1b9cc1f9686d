# Sources of the libraries: every .cpp below the library's folders, so adding a file needs no
# edit here (CONFIGURE_DEPENDS re-globs on each build). main.cpp is the executable.
file(GLOB_RECURSE QUARREND_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/core/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/io/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/scripting/*.cpp
)
file(GLOB_RECURSE QUARREND_GPU_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/render/*.cpp)
file(GLOB_RECURSE QUARREND_APP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/app/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/mcp/*.cpp
)
