# The layer map as a check (cmake/layers.map, cmake/check_layers.py).
#
# At configure: every library has a row in the map, declares only what its
# row lets it use, and includes only headers of itself and of libraries it
# depends on (never another library's private headers). Configure fails,
# naming each file, on any violation.
# At build: the target kv_layer_symbols (part of "all") checks with nm that
# every library's undefined symbols are defined by its declared
# dependencies, so an undeclared use fails the build even where link order
# happens to hide it.

set(KV_LAYER_MAP ${KV_ROOT}/cmake/layers.map)
set(KV_LAYER_SCRIPT ${KV_ROOT}/cmake/check_layers.py)

# The library files of an outside package's imported target, followed
# through the targets it links.
function(kv_external_files target out)
  set(files "")
  set(todo ${target})
  set(seen "")
  while(todo)
    list(POP_FRONT todo item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(TARGET ${item})
      foreach(property IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_RELWITHDEBINFO
                       IMPORTED_LOCATION_DEBUG IMPORTED_LOCATION_NOCONFIG)
        get_target_property(location ${item} ${property})
        if(location)
          list(APPEND files ${location})
        endif()
      endforeach()
      get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
      if(links)
        list(APPEND todo ${links})
      endif()
    elseif(IS_ABSOLUTE "${item}" AND EXISTS "${item}")
      list(APPEND files ${item})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

function(kv_check_layers)
  get_property(libraries GLOBAL PROPERTY KV_LIBRARIES)
  set(plain "")
  set(generated "")
  foreach(name ${libraries})
    get_property(dir GLOBAL PROPERTY KV_LIB_${name}_DIR)
    get_property(private GLOBAL PROPERTY KV_LIB_${name}_PRIVATE)
    get_property(deps GLOBAL PROPERTY KV_LIB_${name}_DEPS)
    get_property(sources GLOBAL PROPERTY KV_LIB_${name}_SOURCES)
    set(rows "${name}\tdir\t${dir}\n${name}\tprivate\t${private}\n")
    foreach(dep ${deps})
      string(APPEND rows "${name}\tdeps\t${dep}\n")
      if(TARGET ${dep} AND NOT dep IN_LIST libraries)
        kv_external_files(${dep} ext_files)
        foreach(file ${ext_files})
          string(APPEND generated "${name}\text\t${file}\n")
        endforeach()
      endif()
    endforeach()
    foreach(source ${sources})
      string(APPEND rows "${name}\tsources\t${source}\n")
    endforeach()
    string(APPEND plain "${rows}")
    string(APPEND generated "${rows}")
    get_target_property(type ${name} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND generated "${name}\tfiles\t$<TARGET_FILE:${name}>\n")
    elseif(type STREQUAL "OBJECT_LIBRARY")
      string(APPEND generated "${name}\tfiles\t$<JOIN:$<TARGET_OBJECTS:${name}>,\n${name}\tfiles\t>\n")
    endif()
  endforeach()

  set(manifest ${CMAKE_BINARY_DIR}/layers/libraries.txt)
  file(WRITE ${manifest} "${plain}")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${KV_LAYER_SCRIPT} includes ${manifest} ${KV_LAYER_MAP} ${KV_ROOT}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The layer check failed (lines above); cmake/layers.map is the map of what may use what.")
  endif()
  set_property(DIRECTORY ${KV_ROOT} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KV_LAYER_MAP} ${KV_LAYER_SCRIPT})

  set(symbols_manifest ${CMAKE_BINARY_DIR}/layers/libraries-built.txt)
  file(GENERATE OUTPUT ${symbols_manifest} CONTENT "${generated}")
  set(stamp ${CMAKE_BINARY_DIR}/layers/layer_symbols.stamp)
  set(library_targets "")
  foreach(name ${libraries})
    get_target_property(type ${name} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND library_targets ${name})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${Python3_EXECUTABLE} ${KV_LAYER_SCRIPT} symbols ${symbols_manifest} ${KV_LAYER_MAP} ${KV_ROOT}
    DEPENDS ${library_targets} ${symbols_manifest} ${KV_LAYER_MAP} ${KV_LAYER_SCRIPT}
    COMMENT "Checking that every library defines or declares what it uses"
    VERBATIM)
  add_custom_target(kv_layer_symbols ALL DEPENDS ${stamp})
endfunction()
