# Checks of the tree that run at configure time, so that CI and every
# developer see them before anything compiles:
#  - every .cpp/.c/.cc/.cxx belongs to a target;
#  - no two paths differ only by letter case (they would collide on a
#    case-insensitive file system and one of them would be lost);
#  - every public header compiles on its own (kv_header_check, test builds).

set(KV_CHECKED_ROOTS extern src platform tests bench tools)

function(kv_check_orphan_sources)
  set(all_sources "")
  foreach(root ${KV_CHECKED_ROOTS})
    if(IS_DIRECTORY ${KV_ROOT}/${root})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${KV_ROOT}/${root}/*.cpp ${KV_ROOT}/${root}/*.c
         ${KV_ROOT}/${root}/*.cc ${KV_ROOT}/${root}/*.cxx)
      list(APPEND all_sources ${found})
    endif()
  endforeach()
  get_property(owned GLOBAL PROPERTY KV_OWNED_SOURCES)
  set(orphans ${all_sources})
  if(owned)
    list(REMOVE_ITEM orphans ${owned})
  endif()
  if(orphans)
    list(JOIN orphans "\n  " text)
    message(FATAL_ERROR "These sources belong to no target (add a CMakeLists.txt to their folder or move them):\n  ${text}")
  endif()
endfunction()

function(kv_check_case_collisions)
  set(paths "")
  foreach(root ${KV_CHECKED_ROOTS} cmake scripts)
    if(IS_DIRECTORY ${KV_ROOT}/${root})
      file(GLOB_RECURSE found LIST_DIRECTORIES true ${KV_ROOT}/${root}/*)
      list(APPEND paths ${found})
    endif()
  endforeach()
  set(seen "")
  set(collisions "")
  foreach(path ${paths})
    string(TOLOWER ${path} lowered)
    list(FIND seen ${lowered} index)
    if(index GREATER -1)
      list(APPEND collisions ${path})
    else()
      list(APPEND seen ${lowered})
    endif()
  endforeach()
  if(collisions)
    list(JOIN collisions "\n  " text)
    message(FATAL_ERROR "These paths differ from others only by letter case:\n  ${text}")
  endif()
endfunction()

# One translation unit per header, each including only that header, compiled
# with the include folders of the header's own layer. Only the compiler's
# front end runs (kv-syntax-only): a header that does not stand alone fails
# to parse, and no code is generated for it.
function(kv_header_check_target name root pattern)
  cmake_parse_arguments(ARG "" "" "INCLUDES;LINK" ${ARGN})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${root}/${pattern})
  set(units "")
  foreach(header ${headers})
    file(RELATIVE_PATH rel ${root} ${header})
    string(MAKE_C_IDENTIFIER ${rel} id)
    set(unit ${CMAKE_BINARY_DIR}/header_check/${name}/${id}.cpp)
    set(content "#include \"${rel}\"\n")
    if(EXISTS ${unit})
      file(READ ${unit} old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL content)
      file(WRITE ${unit} ${content})
    endif()
    list(APPEND units ${unit})
  endforeach()
  if(units)
    add_library(${name} OBJECT ${units})
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF
      CXX_COMPILER_LAUNCHER ${KV_ROOT}/cmake/kv-syntax-only)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
    target_include_directories(${name} SYSTEM PRIVATE ${Boost_INCLUDE_DIRS})
    if(ARG_LINK)
      # Only for the include folders of outside packages (EGL, GLES).
      target_link_libraries(${name} PRIVATE ${ARG_LINK})
    endif()
  endif()
endfunction()

function(kv_add_header_checks)
  kv_header_check_target(kv_header_check_quarn ${KV_ROOT}/extern/quarn/include "*.h"
    INCLUDES ${KV_ROOT}/extern/quarn/include LINK PkgConfig::GLESV2 PkgConfig::EGL)
  kv_header_check_target(kv_header_check_platform ${KV_ROOT}/platform/include "*.h"
    INCLUDES ${KV_ROOT}/platform/include LINK PkgConfig::EGL PkgConfig::GLESV2)
  kv_header_check_target(kv_header_check_game ${KV_ROOT}/src "*.h"
    INCLUDES ${KV_ROOT}/src ${KV_ROOT}/extern/quarn/include ${KV_ROOT}/extern/Corva/include ${KV_ROOT}/platform/include
    LINK PkgConfig::EGL PkgConfig::GLESV2)
endfunction()
