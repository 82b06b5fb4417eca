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
#   add_subdirectory() for every folder below <dir> that has a CMakeLists.txt
#   (nested ones too, parents first), so that a new area needs no edit of a
#   shared file.

# The sources of the calling folder and its subfolders, without those of
# nested folders that have a CMakeLists.txt of their own.
function(kv_own_sources out)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list ${nested})
    get_filename_component(subdir ${list} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${subdir}/")
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(kv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  kv_own_sources(sources)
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
    kv_own_sources(ARG_SOURCES)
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
    add_subdirectory(${area})
  endforeach()
endfunction()

# kv_fuzz(<name> SOURCES <files>... [DEPS <targets>...])
#   A libFuzzer program (only configured with KV_BUILD_FUZZ).
function(kv_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
