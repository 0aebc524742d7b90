# The game's layers as build targets, made from the order block of docs/layers.md, the block
# tools/check_layers.py reads too: one OBJECT library per folder of the order (each folder under
# src/features/ is one of its own), linked PUBLIC to every layer below it and to none beside or
# above it, and none to what the forbidden block forbids. A layer compiles against its own headers
# and those of the layers it links, each through an include folder of its own that holds only that
# layer (build/layers/<target>/), so an include that points up or across does not compile.
#
# OBJECT libraries, because every table kind and every component registers itself when its object
# is linked in, whether or not a program calls it. An object library hands on only its usage
# requirements, never its objects: a program links each layer it holds itself, and
# dumpling_game_objects(<target> <layer targets>) links those with every layer below them.
#
# The folders that hold programs (server, app) are made by the main CMakeLists.txt next to their
# programs, from dumpling_layers_below and dumpling_layer_root below, and are checked the same way:
# the CTest test `layer_targets` reads the links of every target that carries a layer (the
# property DUMPLING_LAYER) back against the order block.

set(DUMPLING_PROGRAM_LAYERS server app)
# The message types (see dumpling_online_messages below), relative to src/.
set(DUMPLING_ONLINE_MESSAGE_HEADERS online/network/net_messages.h online/bridge/ad_types.h
    online/realname/id_messages.h)
set(DUMPLING_ONLINE_MESSAGE_SOURCES ${CMAKE_SOURCE_DIR}/src/online/realname/id_messages.cpp)

file(READ ${CMAKE_SOURCE_DIR}/docs/layers.md _dumpling_layers_text)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/layers.md)
if(NOT _dumpling_layers_text MATCHES "```order\n([^`]*)```")
  message(FATAL_ERROR "docs/layers.md has no order block")
endif()
string(REPLACE "\n" ";" _dumpling_order_lines "${CMAKE_MATCH_1}")
set(_dumpling_forbidden_lines "")
if(_dumpling_layers_text MATCHES "```forbidden\n([^`]*)```")
  string(REPLACE "\n" ";" _dumpling_forbidden_lines "${CMAKE_MATCH_1}")
endif()

# The target of a folder of the order ("features/roulette" -> dumpling_features_roulette); the
# server's keeps the name it had before the layers were targets.
function(dumpling_layer_target out folder)
  if(folder STREQUAL "server")
    set(${out} dumpling_server_lib PARENT_SCOPE)
  else()
    string(REPLACE "/" "_" name "${folder}")
    set(${out} dumpling_${name} PARENT_SCOPE)
  endif()
endfunction()

# Ranks, lowest first, and the folders of each; "features" stands for each folder under it.
set(DUMPLING_LAYER_FOLDERS "")
set(_rank 0)
foreach(line IN LISTS _dumpling_order_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  foreach(word IN LISTS words)
    string(REGEX REPLACE "/$" "" word "${word}")
    set(folders ${word})
    if(word STREQUAL "features")
      file(GLOB features LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/features/*)
      set(folders "")
      foreach(f IN LISTS features)
        if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${f})
          list(APPEND folders ${f})
        endif()
      endforeach()
    endif()
    foreach(folder IN LISTS folders)
      set(DUMPLING_LAYER_RANK_${folder} ${_rank})
      list(APPEND DUMPLING_LAYER_FOLDERS ${folder})
    endforeach()
  endforeach()
  math(EXPR _rank "${_rank} + 1")
endforeach()

# {folder: top folders it may not use}, from the forbidden block.
foreach(line IN LISTS _dumpling_forbidden_lines)
  string(STRIP "${line}" line)
  string(REGEX REPLACE "[ \t]+" ";" words "${line}")
  list(LENGTH words n)
  if(n GREATER 1)
    list(POP_FRONT words folder)
    set(DUMPLING_LAYER_FORBIDDEN_${folder} ${words})
  endif()
endforeach()

# The targets of every layer below `folder` that it may use: lower in the order, and not in its
# forbidden list.
function(dumpling_layers_below out folder)
  set(targets "")
  string(REGEX REPLACE "/.*" "" top "${folder}")
  foreach(other IN LISTS DUMPLING_LAYER_FOLDERS)
    string(REGEX REPLACE "/.*" "" other_top "${other}")
    if(DUMPLING_LAYER_RANK_${other} LESS DUMPLING_LAYER_RANK_${folder}
       AND NOT other_top IN_LIST DUMPLING_LAYER_FORBIDDEN_${top})
      dumpling_layer_target(t ${other})
      list(APPEND targets ${t})
    endif()
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# An include folder that shows `folder` of src/ and nothing else, for its layer's targets.
function(dumpling_layer_root out folder)
  string(REPLACE "/" "_" name "${folder}")
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Marks `target` as (part of) the layer `folder`, links it to the layer targets after `root` (ones
# below it, or of its own folder) and gives it its include folder.
function(dumpling_layer_setup target folder root)
  set_target_properties(${target} PROPERTIES DUMPLING_LAYER ${folder} DUMPLING_LAYER_DEPS "${ARGN}")
  target_include_directories(${target} PUBLIC ${root})
  if(ARGN)
    target_link_libraries(${target} PUBLIC ${ARGN})
  endif()
endfunction()

# The game's own layers (below the programs).
set(DUMPLING_GAME_LAYERS "")
set(DUMPLING_FEATURE_LAYERS "")
foreach(folder IN LISTS DUMPLING_LAYER_FOLDERS)
  if(folder IN_LIST DUMPLING_PROGRAM_LAYERS)
    continue()
  endif()
  dumpling_layer_target(target ${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  if(folder STREQUAL "online")
    list(REMOVE_ITEM sources ${DUMPLING_ONLINE_MESSAGE_SOURCES})
  endif()
  if(NOT sources)
    # A layer of headers only.
    add_library(${target} INTERFACE)
    dumpling_layer_root(root ${folder})
    dumpling_layers_below(deps ${folder})
    set_target_properties(${target} PROPERTIES DUMPLING_LAYER ${folder} DUMPLING_LAYER_DEPS "${deps}")
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${deps})
  else()
    add_library(${target} OBJECT ${sources})
    target_compile_options(${target} PRIVATE ${DUMPLING_WARNINGS})
    dumpling_layer_root(root ${folder})
    dumpling_layers_below(deps ${folder})
    dumpling_layer_setup(${target} ${folder} ${root} ${deps})
  endif()
  list(APPEND DUMPLING_GAME_LAYERS ${target})
  if(folder MATCHES "^features/")
    list(APPEND DUMPLING_FEATURE_LAYERS ${target})
  endif()
endforeach()

# The outside libraries sit under the lowest layer; everything above reaches them through it.
target_link_libraries(dumpling_engine PUBLIC nlohmann_json::nlohmann_json OpenSSL::Crypto SQLite::SQLite3
                      Threads::Threads PkgConfig::HTTPLIB)
# The version both programs print (engine/version.h), refreshed at every build.
add_custom_target(dumpling_version
                  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                          -DOUTPUT=${CMAKE_BINARY_DIR}/generated/dumpling_version.h
                          -DPROJECT_VERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/version.cmake
                  BYPRODUCTS ${CMAKE_BINARY_DIR}/generated/dumpling_version.h)
add_dependencies(dumpling_engine dumpling_version)
target_include_directories(dumpling_engine PRIVATE ${CMAKE_BINARY_DIR}/generated)

# The message types the game and the server exchange, part of the online layer: a target of their
# own, so that the server takes them without the game's client. Its include folder shows only
# their headers, and they stand on the engine alone.
add_library(dumpling_online_messages OBJECT ${DUMPLING_ONLINE_MESSAGE_SOURCES})
target_compile_options(dumpling_online_messages PRIVATE ${DUMPLING_WARNINGS})
set(_root ${CMAKE_BINARY_DIR}/layers/online_messages)
foreach(header IN LISTS DUMPLING_ONLINE_MESSAGE_HEADERS)
  get_filename_component(parent ${_root}/${header} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${header} ${_root}/${header} SYMBOLIC)
endforeach()
dumpling_layer_setup(dumpling_online_messages online ${_root} dumpling_engine)
target_link_libraries(dumpling_online PUBLIC dumpling_online_messages)
set_property(TARGET dumpling_online APPEND PROPERTY DUMPLING_LAYER_DEPS dumpling_online_messages)
list(APPEND DUMPLING_GAME_LAYERS dumpling_online_messages)

# Links `target` with the objects of the layer targets named and of every layer they stand on.
function(dumpling_game_objects target)
  set(todo ${ARGN})
  set(all "")
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST all)
      continue()
    endif()
    list(APPEND all ${t})
    get_target_property(deps ${t} DUMPLING_LAYER_DEPS)
    if(deps)
      list(APPEND todo ${deps})
    endif()
  endwhile()
  target_link_libraries(${target} PRIVATE ${all})
endfunction()

# The whole game for the tests, benchmarks, fuzz targets and the game's programs: every game layer's
# objects and headers (all of src/ on the include path, as the tests have always had it).
add_library(dumpling_game INTERFACE)
target_include_directories(dumpling_game INTERFACE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(dumpling_game INTERFACE ${DUMPLING_GAME_LAYERS})
foreach(layer IN LISTS DUMPLING_GAME_LAYERS)
  get_target_property(type ${layer} TYPE)
  if(type STREQUAL "OBJECT_LIBRARY")
    target_sources(dumpling_game INTERFACE $<TARGET_OBJECTS:${layer}>)
  endif()
endforeach()

# Every target that carries a layer, with the layer targets it links, for tools/check_layers.py
# --targets; written once the whole tree is read, so that a link added anywhere shows.
function(dumpling_write_layer_targets)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  set(text "")
  foreach(t IN LISTS targets)
    get_target_property(folder ${t} DUMPLING_LAYER)
    if(folder)
      string(APPEND text "${t}\t${folder}\t$<JOIN:$<TARGET_PROPERTY:${t},LINK_LIBRARIES>,$<COMMA>>\t"
                         "$<JOIN:$<TARGET_PROPERTY:${t},INTERFACE_LINK_LIBRARIES>,$<COMMA>>\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers/targets.txt CONTENT "${text}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dumpling_write_layer_targets)
