// Shader description files. A description is the attribute XML document that
// IShader::serializeAttributes fills (no program text is stored), so a shader
// read back carries its name, attribute and parameter classification and
// mask. Files are found through the engine file system, which keeps every
// name inside the data and save roots; loading looks through the search paths
// from the last to the first, so a later path overrides an earlier one.
// Paths are built in a 250-byte scratch block; a longer one is refused rather
// than cut, since a cut path could name another file.

#include "quarn/video/shader/IShaderManager.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/IAttributesReader.h"
#include "quarn/io/attributes/IAttributesWriter.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/xml/IXMLWriter.h"

#include <cstdio>
#include <cstring>

namespace quarn {
namespace video {

namespace {

const int PathBufferSize = 250;
const char* const DescriptionExtension = ".shd";

bool endsWithExtension(const char* name) {
    const std::size_t length = std::strlen(name);
    return length >= 4 && std::strcmp(name + length - 4, DescriptionExtension) == 0;
}

// folder/name[extension] into out; an empty folder leaves the bare name, which
// the file system places in its root. False (logged) when it does not fit.
bool buildPath(char* out, const core::stringc& folder, const char* name, const char* extension) {
    const int length = folder.empty() ? std::snprintf(out, PathBufferSize, "%s%s", name, extension)
                                      : std::snprintf(out, PathBufferSize, "%s/%s%s", folder.c_str(), name, extension);
    if (length >= 0 && length < PathBufferSize)
        return true;
    os::Printer::log("Shader file path is too long", name, ELL_ERROR);
    return false;
}

} // namespace

IShaderManager::IShaderManager() : m_driver(0), m_saveFolder(".") {}

// Shaders held elsewhere outlive the manager and its driver.
IShaderManager::~IShaderManager() {
    for (const_iterator it = idBegin(); it != idEnd(); ++it)
        get(it->second.id)->detachDriver();
}

void IShaderManager::init(IVideoDriver* driver, io::IFileSystem* fileSystem, bool addWorkingDirectory) {
    m_driver = driver;
    m_fileSystem = fileSystem;
    if (!fileSystem) {
        os::Printer::log("Shader manager without a file system: description files cannot be read", ELL_ERROR);
        return;
    }
    const char* workingDirectory = fileSystem->getWorkingDirectory();
    m_saveFolder = workingDirectory ? workingDirectory : "";
    if (addWorkingDirectory)
        addSearchPath(m_saveFolder.c_str());
}

void IShaderManager::addSearchPath(const char* path) {
    if (!path)
        return;
    for (std::size_t i = m_searchPaths.size(); i-- > 0;)
        if (m_searchPaths[i] == path)
            return;
    m_searchPaths.push_back(path);
}

bool IShaderManager::loadShader(const char* fileName) {
    if (!fileName || !m_fileSystem)
        return false;
    if (!endsWithExtension(fileName)) {
        os::Printer::log("Shader description file names end in .shd", fileName, ELL_ERROR);
        return false;
    }
    core::SScopedEnableProcessBufferHeapExcess excess(true);
    core::SScopedProcessArray<char> path(PathBufferSize);
    if (!path)
        return false;
    io::IReadFile* file = 0;
    for (std::size_t i = m_searchPaths.size(); i-- > 0 && !file;)
        if (buildPath(path, m_searchPaths[i], fileName, "") && m_fileSystem->existFile(path.get()))
            file = m_fileSystem->createAndOpenFile(path);
    if (!file)
        return false;
    const bool loaded = loadShader(file);
    file->drop();
    return loaded;
}

bool IShaderManager::loadShader(io::IReadFile* file) {
    if (!file || !m_fileSystem)
        return false;
    boost::intrusive_ptr<IShader> shader = createEmptyShader(file->getFileName());
    if (!shader)
        return false;
    io::IQuarnXMLReader* xml = m_fileSystem->createXMLReader(file);
    if (!xml) {
        os::Printer::log("Shader description is not readable as XML", file->getFileName(), ELL_ERROR);
        return false;
    }
    io::IAttributes* attributes = m_fileSystem->createEmptyAttributes(m_driver);
    if (!attributes) {
        xml->drop();
        return false;
    }
    io::IAttributesReader* reader = io::createXMLAttributesReader(xml, false, 0);
    reader->read(attributes);
    delete reader;
    xml->drop();
    shader->deserializeAttributes(attributes);
    attributes->drop();

    if (shader->getName().empty()) {
        os::Printer::log("Shader description without a name", file->getFileName(), ELL_ERROR);
        return false;
    }
    if (insert(shader->getName().c_str(), shader) == InvalidId) {
        os::Printer::log("Shader description names a shader already registered", shader->getName().c_str(), ELL_ERROR);
        return false;
    }
    return true;
}

bool IShaderManager::serializeShader(const boost::intrusive_ptr<IShader>& shader, const char* name) {
    if (!shader || !name || !m_fileSystem)
        return false;
    core::SScopedEnableProcessBufferHeapExcess excess(true);
    core::SScopedProcessArray<char> path(PathBufferSize);
    if (!path || !buildPath(path, m_saveFolder, name, endsWithExtension(name) ? "" : DescriptionExtension))
        return false;
    io::IXMLWriter* xml = m_fileSystem->createXMLWriter(path.get());
    if (!xml)
        return false;
    io::IAttributes* attributes = m_fileSystem->createEmptyAttributes(m_driver);
    if (!attributes) {
        xml->drop();
        return false;
    }
    io::IAttributesWriter* writer = io::createXMLAttributesWriter(xml, true, 0);
    xml->drop();
    shader->serializeAttributes(attributes);
    writer->write(attributes);
    delete writer;
    attributes->drop();
    return true;
}

u16 IShaderManager::removeUnusedShaders() { return removeUnused(); }

boost::intrusive_ptr<IShader> IShaderManager::createShaderFromSources(const char* name, const char*, const char*) {
    os::Printer::log("This driver builds no shaders from source texts", name ? name : "", ELL_ERROR);
    return boost::intrusive_ptr<IShader>();
}

boost::intrusive_ptr<IShader> IShaderManager::createShaderFromFiles(const char* name, io::IReadFile*, const char*,
                                                                    io::IReadFile*, const char*) {
    const u16 existing = getId(name ? name : "");
    if (existing != InvalidId)
        return get(existing);
    os::Printer::log("This driver builds no shaders from source files", name ? name : "", ELL_ERROR);
    return boost::intrusive_ptr<IShader>();
}

void IShaderManager::clearDriverSpecificResources() {
    for (const_iterator it = idBegin(); it != idEnd(); ++it)
        get(it->second.id)->releaseDriverSpecificResources();
}

} // namespace video
} // namespace quarn
