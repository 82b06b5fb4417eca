/*
 * Turns a name and two GLSL texts into a linked program that is registered under that name. The
 * createShader overloads first look the name up, and the file one reads its sources into scratch
 * buffers; both end in createShaderImpl, which puts the prefix together, gets two stages from
 * createShaderCode, links them and inserts the result. Stages sit in a map by hash, so programs
 * with equal stage texts share them. The map holds a reference of its own, which
 * removeUnusedShaders relies on to find stages that no program uses.
 */
#include "CGLSLShaderManager.h"

#include "CGLSLShader.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <cstring>

namespace quarn {
namespace video {

namespace {

// Bits of the driver's option value; createShaderImpl turns each one that is set into a define. As
// the defines are part of the prefix, other options lead to other stages in the cache.
const u32 OptionHighPrecision = 0x400;
const u32 OptionBias = 0x800;
const u32 OptionForceBias = 0x1000;

// Reads a whole file into a terminated scratch text; null when it cannot.
char* readWhole(io::IReadFile* file, core::SScopedProcessArray<char>& buffer) {
    // Asks for the size again, so the buffer must have been made for this same file with one byte
    // more for the terminator.
    const long size = file ? file->getSize() : -1;
    if (size < 0 || !buffer.get())
        return 0;
    const int got = file->read(buffer.get(), (unsigned int)size);
    // A short read ends the text at the bytes received, and a failed one yields an empty text, not
    // null.
    buffer[got > 0 ? got : 0] = 0;
    return buffer.get();
}

long sizeOf(io::IReadFile* file) {
    const long size = file ? file->getSize() : -1;
    // The limit keeps size + 1, the length the buffers need, within a signed 32-bit value.
    return size < 0 || size > 0x7ffffffe ? -1 : size;
}

} // namespace

CGLSLShaderManager::CGLSLShaderManager() : m_config(0) {}

CGLSLShaderManager::~CGLSLShaderManager() {
    delete[] m_config;
    // Drops only the map's references; a stage still held by a program lives until that program
    // lets go of it.
    m_stages.clear();
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShader(const char* name, const char* vertexSource,
                                                               const char* vertexDefines, const char* fragmentSource,
                                                               const char* fragmentDefines) {
    // A known name wins over the arguments: new sources or defines under it are ignored, not
    // compiled.
    const u16 existing = getId(name);
    if (existing != InvalidId)
        return get(existing);
    return createShaderImpl(name, vertexSource, vertexDefines, fragmentSource, fragmentDefines);
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShader(const char* name, io::IReadFile* vertexFile,
                                                               const char* vertexDefines, io::IReadFile* fragmentFile,
                                                               const char* fragmentDefines) {
    const u16 existing = getId(name);
    if (existing != InvalidId)
        return get(existing);
    const long vertexSize = sizeOf(vertexFile);
    const long fragmentSize = sizeOf(fragmentFile);
    if (vertexSize < 0 || fragmentSize < 0) {
        os::Printer::log("GLSL shader sources cannot be read", name ? name : "", ELL_ERROR);
        return boost::intrusive_ptr<IShader>();
    }
    core::SScopedEnableProcessBufferHeapExcess excess(true);
    core::SScopedProcessArray<char> vertex(vertexSize + 1);
    const char* vertexText = readWhole(vertexFile, vertex);
    core::SScopedProcessArray<char> fragment(fragmentSize + 1);
    const char* fragmentText = readWhole(fragmentFile, fragment);
    if (!vertexText || !fragmentText)
        return boost::intrusive_ptr<IShader>();
    boost::intrusive_ptr<IShader> shader =
        createShaderImpl(name, vertexText, vertexDefines, fragmentText, fragmentDefines);
    // The texts passed on point into these buffers, so they are released only after
    // createShaderImpl has returned, the last one made first.
    fragment.reset();
    vertex.reset();
    return shader;
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShaderImpl(const char* name, const char* vertexSource,
                                                                   const char* vertexDefines,
                                                                   const char* fragmentSource,
                                                                   const char* fragmentDefines) {
    // Loaded at the first build, not in the constructor. While the config is missing, each further
    // build tries again.
    if (!m_config)
        initAdditionalConfig();
    core::stringc prefix;
    const u32 options = m_driver ? m_driver->getOptions() : 0;
    if (options & OptionHighPrecision)
        prefix += "#define QUARN_USE_HIGHP\n";
    if (options & OptionBias)
        prefix += "#define QUARN_USE_BIAS\n";
    if (options & OptionForceBias)
        prefix += "#define QUARN_FORCE_USE_BIAS\n";
    if (m_config)
        prefix += m_config;

    // The line break matters because the stage constructor appends its own define directly behind
    // this text. With the high precision option, no config and "#define A", the stage ends up with
    // the lines "#define QUARN_USE_HIGHP", "#define A" and "#define QUARN_OPENGLES_2", then the
    // source.
    const core::stringc vertexPrefix = prefix + (vertexDefines ? vertexDefines : "") + "\n";
    const core::stringc fragmentPrefix = prefix + (fragmentDefines ? fragmentDefines : "") + "\n";
    boost::intrusive_ptr<CGLSLShaderCode> vertex =
        createShaderCode(vertexSource, EST_VERTEX_SHADER, vertexPrefix.c_str());
    boost::intrusive_ptr<CGLSLShaderCode> fragment =
        createShaderCode(fragmentSource, EST_FRAGMENT_SHADER, fragmentPrefix.c_str());
    // Tested after both calls, so errors of both stages get logged in one go. A stage that did
    // compile stays in the cache for the next attempt.
    if (!vertex || !fragment)
        return boost::intrusive_ptr<IShader>();

    // One owner for the new shader, so every early return releases it once.
    CGLSLShader* made = new CGLSLShader(getNextId(), name ? name : "", vertex, fragment, m_driver, true);
    boost::intrusive_ptr<IShader> shader(made);
    if (made->getId() == InvalidId || !made->isValid())
        return boost::intrusive_ptr<IShader>();
    // The program is handed out only when it is registered; otherwise the local pointer releases
    // it on return.
    if (insert(made->getName().c_str(), shader) == InvalidId)
        return boost::intrusive_ptr<IShader>();
    return shader;
}

boost::intrusive_ptr<CGLSLShaderCode> CGLSLShaderManager::createShaderCode(const char* source, E_SHADER_TYPE type,
                                                                           const char* prefix) {
    // The candidate is built without compiling because its hash and prefix are complete only after
    // construction. On a cache hit it is dropped along with its shader object, and the compile is
    // saved.
    boost::intrusive_ptr<CGLSLShaderCode> stage(new CGLSLShaderCode(source, type, prefix, m_driver, false));
    const u32 hash = stage->getHashValue();
    TStageCache::iterator found = m_stages.find(hash);
    // The hash alone could let two different texts share a stage: compare them too.
    if (found != m_stages.end() && found->second->getType() == type && found->second->getSource() == stage->getSource() &&
        found->second->getPrefix() == stage->getPrefix())
        return found->second;
    // A failed stage is not stored, so asking for it again compiles and logs again.
    if (!stage->compileShader())
        return boost::intrusive_ptr<CGLSLShaderCode>();
    // When different texts share a hash, the newer stage takes the slot; the older one lives on in
    // the programs that hold it.
    m_stages[hash] = stage;
    return stage;
}

void CGLSLShaderManager::initAdditionalConfig() {
    if (m_config || !m_fileSystem)
        return;
    io::IReadFile* file = m_fileSystem->createAndOpenFile("glsl.config");
    if (!file)
        return;
    const long size = sizeOf(file);
    if (size >= 0) {
        m_config = new char[size + 1];
        const int got = file->read(m_config, (unsigned int)size);
        m_config[got > 0 ? got : 0] = 0;
        for (char* p = m_config; *p; ++p)
            if (*p == '^')
                *p = '\n';
    }
    // Reached for an unusable size too, so an opened file is released on each path. In that case
    // m_config stays null and a later build tries again.
    file->drop();
}

// The name is not used and nothing is registered here; the caller gets a program with id 0 and no
// stages.
boost::intrusive_ptr<IShader> CGLSLShaderManager::createEmptyShader(const char*) {
    return boost::intrusive_ptr<IShader>(new CGLSLShader(m_driver));
}

boost::intrusive_ptr<IShader> CGLSLShaderManager::createShaderFromSources(const char* name, const char* vertexSource,
                                                                         const char* fragmentSource) {
    return createShader(name, vertexSource, "", fragmentSource, "");
}

u16 CGLSLShaderManager::removeUnusedShaders() {
    // Must run first: programs that go here give up their stage references, and only then does a
    // count of 1 mean that the map is the last holder. The returned number is the base class's and
    // leaves out the erased stages.
    const u16 removed = IShaderManager::removeUnusedShaders();
    for (TStageCache::iterator it = m_stages.begin(); it != m_stages.end();) {
        // erase returns the next entry, so the iterator stays valid while the map shrinks.
        if (it->second->getReferenceCount() == 1)
            it = m_stages.erase(it);
        else
            ++it;
    }
    return removed;
}

} // namespace video
} // namespace quarn
