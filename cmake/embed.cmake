# quarrend_embed(<out_var> <namespace> <symbol> <file> [<symbol> <file> ...]): generates one source
# per file holding its bytes (see embed_file.cmake), regenerated when the file changes, and appends
# the generated sources to <out_var>. Each symbol is a function in <namespace>, the one of the
# header that declares it: src/app/kit/theme/embedded.hpp, src/core/embedded.hpp and, for the renderer,
# src/render/terrain/spawn_skins.hpp.
function(quarrend_embed out_var namespace)
  set(args ${ARGN})
  set(sources)
  while(args)
    list(POP_FRONT args symbol input)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol}
              -DNAMESPACE=${namespace}
              -P ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
      DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
      COMMENT "Embedding ${input}"
      VERBATIM)
    list(APPEND sources ${output})
  endwhile()
  set(${out_var} ${${out_var}} ${sources} PARENT_SCOPE)
endfunction()
