# Lua 5.1 with float numbers, built from the pristine upstream tarball of
# Debian's lua5.1 source package (scripts/install-deps.sh fetches it into a
# cache folder outside the tree). The tarball is unpacked into the build tree,
# its luaconf.h rewritten for float numbers, and the library built static with
# the base, table, string, math and coroutine libraries only (no io, os,
# package loading or debug library), plus its luac for our script chunks.
#
# Targets: Lua51::Lua51 (the library; its public and internal headers) and
# kv_luac (the compiler, $<TARGET_FILE:kv_luac>).

set(KV_LUA_SOURCE_DIR "" CACHE PATH "Folder holding lua5.1_5.1.5.orig.tar.gz (default: the install script's cache)")
set(lua_dir "${KV_LUA_SOURCE_DIR}")
if(NOT lua_dir)
  set(lua_dir "$ENV{KV_LUA_SOURCE_DIR}")
endif()
if(NOT lua_dir)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(lua_dir "$ENV{XDG_CACHE_HOME}/kvgame/lua5.1")
  else()
    set(lua_dir "$ENV{HOME}/.cache/kvgame/lua5.1")
  endif()
endif()
set(lua_tarball "${lua_dir}/lua5.1_5.1.5.orig.tar.gz")
if(NOT EXISTS "${lua_tarball}")
  message(FATAL_ERROR "Lua 5.1 source not found: ${lua_tarball} (run scripts/install-deps.sh, or set KV_LUA_SOURCE_DIR)")
endif()
set_property(DIRECTORY ${KV_ROOT} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${lua_tarball}")

set(lua_root "${CMAKE_BINARY_DIR}/lua5.1")
set(lua_src "${lua_root}/lua-5.1.5/src")
file(SHA256 "${lua_tarball}" lua_hash)
if(NOT EXISTS "${lua_root}/unpacked-${lua_hash}")
  file(REMOVE_RECURSE "${lua_root}")
  file(ARCHIVE_EXTRACT INPUT "${lua_tarball}" DESTINATION "${lua_root}")
  if(NOT EXISTS "${lua_src}/lua.h")
    message(FATAL_ERROR "${lua_tarball} does not hold lua-5.1.5/src")
  endif()
  # Our luaconf.h replaces the upstream one, which stays aside as the template.
  file(RENAME "${lua_src}/luaconf.h" "${lua_src}/luaconf.h.upstream")
  file(TOUCH "${lua_root}/unpacked-${lua_hash}")
endif()

# The float configuration: every number a float, read with "%f" and strtof,
# written with "%.7g" (the seven digits a float holds).
file(READ "${lua_src}/luaconf.h.upstream" conf)
foreach(pair
    "#define LUA_NUMBER_DOUBLE\n|/* numbers are float */\n"
    "#define LUA_NUMBER\tdouble|#define LUA_NUMBER\tfloat"
    "#define LUAI_UACNUMBER\tdouble|#define LUAI_UACNUMBER\tdouble"
    "#define LUA_NUMBER_SCAN\t\t\"%lf\"|#define LUA_NUMBER_SCAN\t\t\"%f\""
    "#define LUA_NUMBER_FMT\t\t\"%.14g\"|#define LUA_NUMBER_FMT\t\t\"%.7g\""
    "#define lua_str2number(s,p)\tstrtod((s), (p))|#define lua_str2number(s,p)\tstrtof((s), (p))")
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  string(FIND "${conf}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "luaconf.h of ${lua_tarball} lacks the line: ${from}")
  endif()
  string(REPLACE "${from}" "${to}" conf "${conf}")
endforeach()
file(WRITE "${lua_root}/luaconf.h.new" "${conf}")
configure_file("${lua_root}/luaconf.h.new" "${lua_root}/include/luaconf.h" COPYONLY)
foreach(header lua.h lualib.h lauxlib.h)
  configure_file("${lua_src}/${header}" "${lua_root}/include/${header}" COPYONLY)
endforeach()

set(lua_core lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser lstate lstring ltable ltm
             lundump lvm lzio lauxlib lbaselib ltablib lstrlib lmathlib)
list(TRANSFORM lua_core PREPEND "${lua_src}/")
list(TRANSFORM lua_core APPEND ".c")
add_library(kv_lua51 STATIC ${lua_core})
# The internal headers (lstate.h, lobject.h, ...) stand beside the sources:
# saving a suspended thread needs them.
target_include_directories(kv_lua51 SYSTEM PUBLIC "${lua_root}/include" "${lua_src}")
target_compile_definitions(kv_lua51 PRIVATE LUA_USE_POSIX)
# Lua's own arithmetic casts numbers to integers the way C leaves undefined for
# out-of-range values; the undefined-behaviour checks stay on our code.
# Upstream code: its switch cases fall through on purpose, and ldump.c tests
# an array address against NULL; two loops are indented oddly.
set_target_properties(kv_lua51 PROPERTIES UNITY_BUILD OFF)
target_compile_options(kv_lua51 PRIVATE -fno-sanitize=undefined,float-cast-overflow -Wno-implicit-fallthrough -Wno-address
                       -Wno-misleading-indentation)
set_target_properties(kv_lua51 PROPERTIES LINKER_LANGUAGE C POSITION_INDEPENDENT_CODE ON OUTPUT_NAME lua51
                                          ARCHIVE_OUTPUT_DIRECTORY "${lua_root}/lib")
target_link_libraries(kv_lua51 PUBLIC m)

add_library(Lua51::Lua51 STATIC IMPORTED GLOBAL)
set_target_properties(Lua51::Lua51 PROPERTIES
  IMPORTED_LOCATION "${lua_root}/lib/liblua51.a"
  INTERFACE_INCLUDE_DIRECTORIES "${lua_root}/include;${lua_src}"
  INTERFACE_LINK_LIBRARIES m)
add_dependencies(Lua51::Lua51 kv_lua51)

add_executable(kv_luac "${lua_src}/luac.c" "${lua_src}/print.c")
target_link_libraries(kv_luac PRIVATE kv_lua51)
target_compile_options(kv_luac PRIVATE -fno-sanitize=undefined,float-cast-overflow)
set_target_properties(kv_luac PROPERTIES UNITY_BUILD OFF OUTPUT_NAME luac RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
