/*
 * Holds the OpenGL function table behind gl() and the pointer that selects the table in use.
 * s_loaded is filled from linked symbols at static initialisation and refilled slot by slot by
 * loadGLFunctions. installGLFunctions moves only g_glFunctions, so the loaded table survives a
 * swap.
 */
#include "SGLFunctions.h"

#include <EGL/egl.h>

namespace quarn {
namespace video {
namespace detail {
namespace {

SGLFunctions makeLinkedTable() {
    // The zeroing matters: the list below fills the core slots alone, and the extension slots stay
    // null until loadGLFunctions runs.
    SGLFunctions table = {};
#define QUARN_GL_LINKED(name) table.name = &::name;
    QUARN_GL_CORE_ENTRY_POINTS(QUARN_GL_LINKED)
#undef QUARN_GL_LINKED
    return table;
}

SGLFunctions s_loaded = makeLinkedTable();
bool s_loadedFromEGL = false;

const char* const s_entryNames[] = {
#define QUARN_GL_NAME(name) #name,
#define QUARN_GL_EXTENSION_NAME(name, type) #name,
    QUARN_GL_CORE_ENTRY_POINTS(QUARN_GL_NAME) QUARN_GL_EXTENSION_ENTRY_POINTS(QUARN_GL_EXTENSION_NAME)
#undef QUARN_GL_NAME
#undef QUARN_GL_EXTENSION_NAME
};
static_assert(sizeof(s_entryNames) / sizeof(s_entryNames[0]) == EGLE_COUNT, "one name per entry point");

// A null answer leaves the slot as it was, so an extension pointer can stay null and must be
// checked before use.
template <class F>
void loadEntry(F& slot, const char* name) {
    const __eglMustCastToProperFunctionPointerType found = eglGetProcAddress(name);
    if (found)
        slot = reinterpret_cast<F>(found);
}

} // namespace

const SGLFunctions* g_glFunctions = &s_loaded;

const char* getGLEntryName(u32 entry) {
    return entry < EGLE_COUNT ? s_entryNames[entry] : 0;
}

const SGLFunctions& getLoadedGLFunctions() {
    return s_loaded;
}

void loadGLFunctions() {
    if (s_loadedFromEGL)
        return;
    s_loadedFromEGL = true;
#define QUARN_GL_LOAD(name) loadEntry(s_loaded.name, #name);
#define QUARN_GL_EXTENSION_LOAD(name, type) loadEntry(s_loaded.name, #name);
    QUARN_GL_CORE_ENTRY_POINTS(QUARN_GL_LOAD)
    QUARN_GL_EXTENSION_ENTRY_POINTS(QUARN_GL_EXTENSION_LOAD)
#undef QUARN_GL_LOAD
#undef QUARN_GL_EXTENSION_LOAD
}

const SGLFunctions* installGLFunctions(const SGLFunctions* table) {
    const SGLFunctions* previous = g_glFunctions;
    g_glFunctions = table ? table : &s_loaded;
    return previous;
}

} // namespace detail
} // namespace video
} // namespace quarn
