# Helpers that keep each area's CMakeLists.txt to one line or two.
#
# Target names come from the folder, so that no one invents a pattern:
#   extern/quarn/source/quarn/<a>/<b>  -> quarn_<a>_<b>     (engine libraries)
#   extern/quarn/source/<a>            -> quarn_<a>
#   extern/Corva/src                   -> corva             (audio library)
#   src/<A>/<B>                        -> game_<A>_<B>      (game libraries)
#   platform                           -> platform
#   tests/<a>/<b>                      -> test_<a>_<b>      (test programs)
#   bench/<a>/<b>                      -> bench_<a>_<b>     (benchmark programs)
#   tools/<a>                          -> tool_<a>          (command-line tools)
#
# kv_library([OBJECT] [DEPS <targets>...])
#   A static library of every .cpp/.c below the calling folder (nested folders
#   with a CMakeLists.txt of their own excepted). Engine libraries publish
#   extern/quarn/include and keep their own folder private; game libraries
#   publish src; the platform publishes platform/include. Dependencies are
#   PUBLIC and plain, so a cycle between libraries fails to link.
# kv_test([SOURCES <files>...] [DEPS <targets>...])
#   A GoogleTest program registered with CTest as one test of its own name
#   (with KV_CTEST_PER_CASE, one test a case instead). It sees the private
#   headers of the source folder it mirrors (tests/quarn/io ->
#   extern/quarn/source/quarn/io). Its own sources compile without the
#   optimiser (KV_TEST_OPT_FLAGS); the libraries it tests keep the tree's.
#   With KV_TEST_PCH they start from the GoogleTest and GoogleMock headers
#   precompiled once (in kv_test_main).
# kv_bench([SOURCES <files>...] [DEPS <targets>...])
# kv_tool([DEPS <targets>...])
#   A command-line program of every source in the calling folder.
# kv_fuzz(<name> SOURCES <files>... [DEPS <targets>...] [SEEDS <folder>]
#         [DICT <file>] [SEED_COMMAND <command>...])
#   A fuzz target (LLVMFuzzerTestOneInput). With KV_BUILD_FUZZ a libFuzzer
#   program; in the test tree the same sources with our replay driver
#   (tests/fuzz/driver), registered as the test fuzz.<name>, which runs it
#   over its seed corpus and its kept crash inputs (crashes/<name> beside
#   the CMakeLists.txt, hex text). Seeds are written at test time into
#   <build>/fuzz-seeds/<name>: by the target's LLVMFuzzerInitialize through
#   kvfuzz::writeSeed, and by SEED_COMMAND (run there first; @SEEDS@ stands
#   for that folder); SEEDS names a folder of small hand-written seeds.
#   A target that replays no input fails its test.
# kv_no_unity(<sources>...)
#   Keeps the named sources of the calling folder out of unity batches.
# kv_add_areas(<dir> [EXCLUDE <folders>...])
#   add_subdirectory() for every folder below <dir> that has a CMakeLists.txt,
#   except those below the excluded folders (already added by the caller).
# kv_add_tests_prerequisites()
#   The target kv_tests_prerequisites: everything "all" builds except the
#   benchmark programs and the header checks, which no test runs. CI builds
#   it first and runs the tests while the rest of "all" builds (.ci/run).
#
# Every program links the application's allocation hooks (kv_link_hooks); the
# engine itself only declares them. Every source a helper sees is recorded, so
# that configure can fail on a source that belongs to no target.

set(KV_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(KV_ROOT ${KV_ROOT} ABSOLUTE)

function(kv_relative_dir out)
  file(RELATIVE_PATH rel ${KV_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

function(kv_name_from_path out rel)
  if(rel MATCHES "^extern/quarn/source/quarn/(.+)$")
    set(name "quarn_${CMAKE_MATCH_1}")
  elseif(rel MATCHES "^extern/quarn/source/(.+)$")
    set(name "quarn_${CMAKE_MATCH_1}")
  elseif(rel MATCHES "^extern/quarn/tools/(.+)$")
    set(name "quarn_tools_${CMAKE_MATCH_1}")
  elseif(rel STREQUAL "extern/Corva/src")
    set(name "corva")
  elseif(rel MATCHES "^src/(.+)$")
    set(name "game_${CMAKE_MATCH_1}")
  elseif(rel STREQUAL "platform")
    set(name "platform")
  elseif(rel MATCHES "^tests/(.+)$")
    set(name "test_${CMAKE_MATCH_1}")
  elseif(rel MATCHES "^bench/(.+)$")
    set(name "bench_${CMAKE_MATCH_1}")
  elseif(rel MATCHES "^tools/(.+)$")
    set(name "tool_${CMAKE_MATCH_1}")
  else()
    message(FATAL_ERROR "No target naming rule for the folder ${rel}")
  endif()
  string(REPLACE "/" "_" name ${name})
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# The source folder a test, benchmark or fuzz folder mirrors, or "" if none.
function(kv_mirrored_source out rel)
  set(mirror "")
  if(rel MATCHES "^(tests/fuzz|tests|bench)/quarn/(.+)$")
    set(mirror ${KV_ROOT}/extern/quarn/source/quarn/${CMAKE_MATCH_2})
    # Engine areas beside quarn/ (source/particlesystem) mirror the same way.
    if(NOT IS_DIRECTORY ${mirror})
      set(mirror ${KV_ROOT}/extern/quarn/source/${CMAKE_MATCH_2})
    endif()
  elseif(rel MATCHES "^(tests/fuzz|tests|bench)/game/(.+)$")
    set(mirror ${KV_ROOT}/src/${CMAKE_MATCH_2})
  elseif(rel MATCHES "^(tests/fuzz|tests|bench)/corva(/.*)?$")
    set(mirror ${KV_ROOT}/extern/Corva/src)
  elseif(rel MATCHES "^(tests/fuzz|tests|bench)/platform(/.*)?$")
    set(mirror ${KV_ROOT}/platform/src)
  endif()
  if(mirror AND NOT IS_DIRECTORY ${mirror})
    set(mirror "")
  endif()
  set(${out} "${mirror}" PARENT_SCOPE)
endfunction()

function(kv_record_sources)
  foreach(source ${ARGN})
    get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY KV_OWNED_SOURCES ${absolute})
  endforeach()
endfunction()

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

function(kv_library)
  cmake_parse_arguments(ARG "OBJECT" "" "DEPS" ${ARGN})
  kv_relative_dir(rel)
  kv_name_from_path(name ${rel})
  kv_own_sources(sources)
  # A program's entry point is not part of its library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  kv_record_sources(${sources})
  if(rel MATCHES "^extern/quarn/")
    set(public_include ${KV_ROOT}/extern/quarn/include)
    set(private_include ${CMAKE_CURRENT_SOURCE_DIR})
  elseif(rel MATCHES "^extern/Corva/")
    set(public_include ${KV_ROOT}/extern/Corva/include)
    set(private_include ${CMAKE_CURRENT_SOURCE_DIR})
  elseif(rel MATCHES "^src/")
    # Game headers are included by rooted paths ("Gameplay/Core/Match/Game.h");
    # a library's own headers may also be named bare, as in the engine.
    set(public_include ${KV_ROOT}/src)
    set(private_include ${CMAKE_CURRENT_SOURCE_DIR})
  else()
    set(public_include ${CMAKE_CURRENT_SOURCE_DIR}/include)
    set(private_include ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endif()
  if(sources)
    if(ARG_OBJECT)
      add_library(${name} OBJECT ${sources})
    else()
      add_library(${name} STATIC ${sources})
    endif()
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(EXISTS ${public_include})
      target_include_directories(${name} PUBLIC ${public_include})
    endif()
    if(private_include)
      target_include_directories(${name} PRIVATE ${private_include})
    endif()
    target_include_directories(${name} SYSTEM PUBLIC ${Boost_INCLUDE_DIRS})
  else()
    # An area whose code is all in headers so far.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    if(EXISTS ${public_include})
      target_include_directories(${name} INTERFACE ${public_include})
    endif()
    target_include_directories(${name} SYSTEM INTERFACE ${Boost_INCLUDE_DIRS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KV_LIBRARIES ${name})
  kv_record_library(${name} "${rel}" "${private_include}" "${ARG_DEPS}" "${sources}")
endfunction()

# What the layer check (cmake/KVLayers.cmake) needs of each library: its
# folder, private include folder, declared dependencies and sources.
function(kv_record_library name rel private_include deps sources)
  set_property(GLOBAL PROPERTY KV_LIB_${name}_DIR ${rel})
  set_property(GLOBAL PROPERTY KV_LIB_${name}_PRIVATE "${private_include}")
  set_property(GLOBAL PROPERTY KV_LIB_${name}_DEPS "${deps}")
  set_property(GLOBAL PROPERTY KV_LIB_${name}_SOURCES "${sources}")
endfunction()

# The application's allocation hooks, compiled into every program.
function(kv_link_hooks target)
  target_link_libraries(${target} PRIVATE game_Application_Memory quarn_core)
endfunction()

function(kv_program_sources out)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    kv_own_sources(ARG_SOURCES)
  endif()
  kv_record_sources(${ARG_SOURCES})
  set(${out} ${ARG_SOURCES} PARENT_SCOPE)
endfunction()

function(kv_mirror_includes target)
  kv_relative_dir(rel)
  kv_mirrored_source(mirror ${rel})
  if(mirror)
    target_include_directories(${target} PRIVATE ${mirror})
  endif()
endfunction()

# The compile options of the test programs' and fuzz harnesses' own sources.
function(kv_test_compile_options target)
  if(KV_TEST_OPT_FLAGS)
    separate_arguments(test_opt_flags UNIX_COMMAND "${KV_TEST_OPT_FLAGS}")
    target_compile_options(${target} PRIVATE ${test_opt_flags})
  endif()
endfunction()

function(kv_test)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  kv_program_sources(sources SOURCES ${ARG_SOURCES})
  if(NOT KV_BUILD_TESTS)
    return()
  endif()
  kv_relative_dir(rel)
  kv_name_from_path(name ${rel})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kv_test_support GTest::gmock kv_test_main)
  kv_test_compile_options(${name})
  if(KV_TEST_PCH)
    # A program whose options gcc finds incompatible with the precompiled
    # headers is warned about and parses the headers itself.
    target_precompile_headers(${name} REUSE_FROM kv_test_main)
    target_compile_options(${name} PRIVATE -Wno-error=invalid-pch)
  endif()
  kv_mirror_includes(${name})
  kv_link_hooks(${name})
  if(KV_CTEST_PER_CASE)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300 ENVIRONMENT "EGL_LOG_LEVEL=fatal;KV_TEST=1")
  else()
    # One process for the whole program; kv_test_main limits each test to
    # 300 s and names the one that ran past it.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${KV_CTEST_PROGRAM_TIMEOUT}
      ENVIRONMENT "EGL_LOG_LEVEL=fatal;KV_TEST=1")
  endif()
  set(KV_LAST_TARGET ${name} PARENT_SCOPE)
endfunction()

function(kv_bench)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  kv_program_sources(sources SOURCES ${ARG_SOURCES})
  if(NOT KV_BUILD_BENCH)
    return()
  endif()
  kv_relative_dir(rel)
  kv_name_from_path(name ${rel})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  kv_mirror_includes(${name})
  kv_link_hooks(${name})
endfunction()

function(kv_tool)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  kv_program_sources(sources)
  kv_relative_dir(rel)
  kv_name_from_path(name ${rel})
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  kv_link_hooks(${name})
endfunction()

function(kv_fuzz name)
  cmake_parse_arguments(ARG "" "SEEDS;DICT" "SOURCES;DEPS;SEED_COMMAND" ${ARGN})
  kv_record_sources(${ARG_SOURCES})
  set(seed_dir ${CMAKE_BINARY_DIR}/fuzz-seeds/${name})
  set(corpus ${seed_dir})
  if(ARG_SEEDS)
    list(APPEND corpus ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SEEDS})
  endif()
  set(crashes ${CMAKE_CURRENT_SOURCE_DIR}/crashes/${name})
  # Re-globbed on every build, so that a newly kept input joins the test.
  file(GLOB kept_crashes CONFIGURE_DEPENDS ${crashes}/*)
  if(KV_BUILD_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(KV_BUILD_TESTS)
    # The driver is compiled once (tests/fuzz/CMakeLists.txt); the harness,
    # like a test program's own sources, compiles with KV_TEST_OPT_FLAGS.
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE kv_fuzz_replay_driver)
    kv_test_compile_options(${name})
  else()
    return()
  endif()
  # A target of one or two sources gains nothing from a batch.
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${KV_ROOT}/tests/fuzz)
  kv_mirror_includes(${name})
  kv_link_hooks(${name})
  # What scripts/fuzz needs to run the target for real.
  string(REPLACE ";" " " seed_command "${ARG_SEED_COMMAND}")
  set(dict "")
  if(ARG_DICT)
    set(dict ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DICT})
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${name}.sh CONTENT
"program='$<TARGET_FILE:${name}>'
seed_dir='${seed_dir}'
hand_seeds='$<$<BOOL:${ARG_SEEDS}>:${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SEEDS}>'
dict='${dict}'
seed_command='${seed_command}'
seed_cwd='${CMAKE_CURRENT_SOURCE_DIR}'
")
  if(KV_BUILD_FUZZ)
    return()
  endif()
  set(fixture "")
  if(ARG_SEED_COMMAND)
    string(REPLACE "@SEEDS@" ${seed_dir} command "${ARG_SEED_COMMAND}")
    add_test(NAME fuzz.${name}.seeds COMMAND sh -c "mkdir -p \"$0\" && exec \"$@\"" ${seed_dir} ${command}
             WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(fuzz.${name}.seeds PROPERTIES FIXTURES_SETUP fuzz.${name}.seeds TIMEOUT 60)
    set(fixture fuzz.${name}.seeds)
  endif()
  if(kept_crashes)
    list(APPEND corpus ${crashes})
  endif()
  add_test(NAME fuzz.${name} COMMAND ${name} ${corpus})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120 ENVIRONMENT "KV_FUZZ_SEED_DIR=${seed_dir};KV_TEST=1")
  if(fixture)
    set_tests_properties(fuzz.${name} PROPERTIES FIXTURES_REQUIRED ${fixture})
  endif()
endfunction()

function(kv_add_areas dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  foreach(excluded ${ARG_EXCLUDE})
    list(FILTER lists EXCLUDE REGEX "^${dir}/${excluded}/")
  endforeach()
  list(SORT lists)
  foreach(list ${lists})
    get_filename_component(area ${list} DIRECTORY)
    add_subdirectory(${area})
  endforeach()
endfunction()

function(kv_no_unity)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Every build-system target of a folder and of the folders below it.
function(kv_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    kv_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(kv_add_tests_prerequisites)
  kv_targets_below(${KV_ROOT} targets)
  set(needed "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(type STREQUAL "INTERFACE_LIBRARY" OR excluded OR target MATCHES "^(bench_|kv_header_check_)")
      continue()
    endif()
    list(APPEND needed ${target})
  endforeach()
  add_custom_target(kv_tests_prerequisites)
  if(needed)
    add_dependencies(kv_tests_prerequisites ${needed})
  endif()
endfunction()
