# Helpers that keep each area's CMakeLists.txt to a few lines.
#
# kv_library(<name> [DEPS <targets>...])
#   A static library of every .cpp/.c below the calling directory.
# kv_test(<name> [SOURCES <files>...] [DEPS <targets>...])
#   A GoogleTest program (default sources: every .cpp below the calling
#   directory), registered with CTest. Tests run in a fresh temporary folder
#   made by their fixtures, never in the source tree.
# kv_bench(<name> SOURCES <files>... [DEPS <targets>...])
# kv_add_areas(<dir>)
#   add_subdirectory() for every folder below <dir> that has a CMakeLists.txt,
#   so that a new area needs no edit of a shared file.

function(kv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # A program's entry point is not part of its library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    # An area whose code is all in headers so far.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KV_LIBRARIES ${name})
endfunction()

function(kv_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB_RECURSE ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kv_test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "EGL_LOG_LEVEL=fatal;KV_TEST=1")
endfunction()

function(kv_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

function(kv_add_areas dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list ${lists})
    get_filename_component(area ${list} DIRECTORY)
    # Only the outermost CMakeLists.txt of a nested tree is added here.
    set(nested FALSE)
    foreach(other ${lists})
      get_filename_component(otherdir ${other} DIRECTORY)
      if(NOT otherdir STREQUAL area AND area MATCHES "^${otherdir}/")
        set(nested TRUE)
      endif()
    endforeach()
    if(NOT nested)
      add_subdirectory(${area})
    endif()
  endforeach()
endfunction()
