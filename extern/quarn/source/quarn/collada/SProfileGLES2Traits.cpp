/*
 * Builds a pass's shader from two source files and finds its uniforms by the name stored in each
 * bind record. createShader picks a file system through shaderFileSystem, opens both sources with
 * open and hands them to the driver's shader manager. A null driver, a missing manager or a file
 * that does not open gives an empty pointer.
 */
#include "quarn/collada/SProfileGLES2Traits.h"

#include "quarn/collada/CResFileManager.h"
#include "quarn/core/IDevice.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/shader/IShader.h"
#include "quarn/video/shader/IShaderManager.h"

#include <string>

namespace quarn {
namespace collada {

namespace {

// The device's file system; for a driver made without a device, the one
// its shader manager reads through, else the resource file manager's.
io::IFileSystem* shaderFileSystem(video::IVideoDriver* driver) {
    if (IDevice* device = driver->getDevice())
        if (io::IFileSystem* files = device->getFileSystem())
            return files;
    if (io::IFileSystem* files = driver->getCreationParameters().fileSystem)
        return files;
    return CResFileManager::Inst ? CResFileManager::Inst->getFileSystem() : 0;
}

io::IReadFile* open(io::IFileSystem* files, const char* name) {
    return files && name && *name ? files->createAndOpenFile(name) : 0;
}

} // namespace

// A bind without a name gives 0xFFFF, and the shader is not asked.
u16 SProfileGLES2Traits::findUniform(const video::IShader& shader, const db::SBindRecord& bind,
                                     video::E_SHADER_STAGE stage) {
    const char* name = bind.uniformName();
    return name ? shader.getParameterID(name, stage, 0) : u16(0xFFFF);
}

const char* SProfileGLES2Traits::symbolName(const db::SBindRecord& bind) {
    const char* name = bind.uniformName();
    return name ? name : "";
}

boost::intrusive_ptr<video::IShader> SProfileGLES2Traits::createShader(video::IVideoDriver* driver,
                                                                      const SRecord& record) {
    // The record arrives as its base type; copying that part into a pass record makes the pass
    // accessors usable on it.
    db::SPassRecord pass;
    static_cast<SRecord&>(pass) = record;
    video::IShaderManager* shaders = driver ? driver->getShaderManager() : 0;
    io::IFileSystem* files = driver ? shaderFileSystem(driver) : 0;
    io::IReadFile* vertex = open(files, pass.vertexShader());
    // Opened only after the vertex file, so a failure there skips the second open.
    io::IReadFile* fragment = vertex ? open(files, pass.fragmentShader()) : 0;
    boost::intrusive_ptr<video::IShader> shader;
    if (shaders && vertex && fragment) {
        const char* vertexDefines = pass.vertexDefines() ? pass.vertexDefines() : "";
        const char* fragmentDefines = pass.fragmentDefines() ? pass.fragmentDefines() : "";
        // The defines go into the key as well as the file names, so the same two files can have
        // one key per set of defines.
        const std::string key =
            std::string(pass.vertexShader()) + vertexDefines + pass.fragmentShader() + fragmentDefines;
        shader = shaders->createShaderFromFiles(key.c_str(), vertex, vertexDefines, fragment, fragmentDefines);
    }
    // The references from createAndOpenFile are owned here and must be dropped whether or not a
    // shader was made.
    if (vertex)
        vertex->drop();
    if (fragment)
        fragment->drop();
    return shader;
}

} // namespace collada
} // namespace quarn
