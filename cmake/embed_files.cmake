# Builds files of data/ into a library as one generated source, so the program needs no file
# beside it. The source defines a `const std::span<const TYPE>` whose entries are
# `{"key", text}` (or `{"key", text, extra}`), in the order the files are given; a header of the
# library declares that span `extern`. The source is written again whenever a listed file (or the
# generator) changes.
#
#   quarrend_embed_files(quarrend_core
#     OUTPUT core/platform/localization_tables.cpp      # under the build folder's generated/
#     INCLUDE core/platform/localization_tables.hpp     # declares VARIABLE and TYPE
#     VARIABLE quarrend::core::localization::kBuiltinTables
#     TYPE BuiltinTable
#     KEY STEM                                          # "en" for en.toml; NAME keeps "en.toml"
#     FILES ${PROJECT_SOURCE_DIR}/data/translations/en.toml ...
#     EXTRA ...)                                        # optional: one initializer per file
include_guard(GLOBAL)

set(QUARREND_EMBED_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/embed_files_generate.cmake)

function(quarrend_embed_files target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT;INCLUDE;VARIABLE;TYPE;KEY" "FILES;EXTRA")
  foreach(required OUTPUT INCLUDE VARIABLE TYPE KEY FILES)
    if(NOT arg_${required})
      message(FATAL_ERROR "quarrend_embed_files(${target}): ${required} is missing")
    endif()
  endforeach()
  list(LENGTH arg_FILES file_count)
  list(LENGTH arg_EXTRA extra_count)
  if(extra_count GREATER 0 AND NOT extra_count EQUAL file_count)
    message(FATAL_ERROR "quarrend_embed_files(${target}): ${extra_count} EXTRA values for ${file_count} files")
  endif()

  set(keys "")
  foreach(path IN LISTS arg_FILES)
    if(arg_KEY STREQUAL "STEM")
      get_filename_component(key ${path} NAME_WLE)
    elseif(arg_KEY STREQUAL "NAME")
      get_filename_component(key ${path} NAME)
    else()
      message(FATAL_ERROR "quarrend_embed_files(${target}): KEY is STEM or NAME, not ${arg_KEY}")
    endif()
    # The key is written into a C++ string literal as it stands.
    if(NOT key MATCHES "^[A-Za-z0-9_.-]+$")
      message(FATAL_ERROR "quarrend_embed_files(${target}): ${path} does not make a plain key")
    endif()
    list(APPEND keys ${key})
  endforeach()

  set(output ${CMAKE_BINARY_DIR}/generated/${arg_OUTPUT})
  # The lists go to the generator through a file: a command line would split them at ';'.
  set(spec ${output}.inputs.cmake)
  file(CONFIGURE OUTPUT ${spec} @ONLY CONTENT [[
set(EMBED_SOURCE_DIR "@PROJECT_SOURCE_DIR@")
set(EMBED_OUTPUT "@output@")
set(EMBED_INCLUDE "@arg_INCLUDE@")
set(EMBED_VARIABLE "@arg_VARIABLE@")
set(EMBED_TYPE "@arg_TYPE@")
set(EMBED_KEYS "@keys@")
set(EMBED_FILES "@arg_FILES@")
set(EMBED_EXTRA "@arg_EXTRA@")
]])
  file(RELATIVE_PATH shown ${CMAKE_BINARY_DIR} ${output})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSPEC=${spec} -P ${QUARREND_EMBED_GENERATOR}
    DEPENDS ${arg_FILES} ${spec} ${QUARREND_EMBED_GENERATOR}
    COMMENT "Embedding data files into ${shown}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# Reads a list of example scripts: one "name.rhai installed|bundled" a line, '#' starts a comment
# line. Sets <files_var> to the scripts' paths and <installed_var> to one C++ bool per script;
# editing the list configures the build again.
function(quarrend_read_script_list list_file files_var installed_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  get_filename_component(folder ${list_file} DIRECTORY)
  file(STRINGS ${list_file} lines)
  set(files "")
  set(installed "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^([^ \t]+)[ \t]+(installed|bundled)[ \t]*$")
      message(FATAL_ERROR "${list_file}: \"${line}\" is not \"<name>.rhai installed|bundled\"")
    endif()
    list(APPEND files ${folder}/${CMAKE_MATCH_1})
    if(CMAKE_MATCH_2 STREQUAL "installed")
      list(APPEND installed true)
    else()
      list(APPEND installed false)
    endif()
  endforeach()
  set(${files_var} ${files} PARENT_SCOPE)
  set(${installed_var} ${installed} PARENT_SCOPE)
endfunction()
