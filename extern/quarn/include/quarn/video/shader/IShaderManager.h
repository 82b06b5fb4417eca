#pragma once

#include "quarn/core/SIDedCollection.h"
#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnString.h"
#include "quarn/video/shader/IShader.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace io {
class IFileSystem;
class IReadFile;
} // namespace io

namespace video {
class IVideoDriver;

typedef core::detail::SIDedCollection<boost::intrusive_ptr<IShader>, u16, false,
                                      core::detail::sidedcollection::SEmptyProperties,
                                      core::detail::sidedcollection::SValueTraits>
    TShaderCollection;

// The registry of a driver's shaders: every shader is registered under its
// name with a 16-bit id, so that passes asking for one name share one
// program. It also reads and writes shader description files (".shd"), the
// attribute document of a shader's description. Owned by its driver alone;
// not counted.
class IShaderManager : public TShaderCollection {
public:
    IShaderManager();
    virtual ~IShaderManager();

    // Keeps the driver and the file system it reaches files through (the
    // driver's device's). The save folder becomes the file system's working
    // directory, which is also added to the search paths when asked (once).
    virtual void init(IVideoDriver* driver, io::IFileSystem* fileSystem, bool addWorkingDirectory);
    // Adds a folder to look in, unless an equal one is listed already.
    void addSearchPath(const char* path);

    // Reads a description file found in the search paths (the last path that
    // holds it wins) and registers the shader it describes under the name
    // read. False when the name does not end in ".shd", no path holds the
    // file, or the description cannot be read or registered.
    bool loadShader(const char* fileName);
    // The same from a file already open; the file stays the caller's.
    bool loadShader(io::IReadFile* file);
    // Writes the shader's description as name (".shd" appended when missing)
    // into the save folder.
    bool serializeShader(const boost::intrusive_ptr<IShader>& shader, const char* name);

    // Removes, in name order, every shader nothing outside the registry
    // holds; returns how many.
    virtual u16 removeUnusedShaders();
    // Frees what the graphics library holds for every registered shader.
    virtual void clearDriverSpecificResources();
    // A new, unregistered shader of the concrete kind, with no program, id 0,
    // no name and no definitions, to be filled from a description.
    virtual boost::intrusive_ptr<IShader> createEmptyShader(const char* name) = 0;
    // The registered shader of that name, else one built from the two stage
    // texts, for drivers that compile programs from source; empty (logged)
    // when the stages fail or this driver builds no programs from text.
    virtual boost::intrusive_ptr<IShader> createShaderFromSources(const char* name, const char* vertexSource,
                                                                  const char* fragmentSource);

    // The registered shader of that name, else one built from two files
    // (read whole, each behind its definitions text) for drivers that
    // compile programs from source; empty (logged) otherwise. The files stay
    // the caller's.
    virtual boost::intrusive_ptr<IShader> createShaderFromFiles(const char* name, io::IReadFile* vertexFile,
                                                                const char* vertexDefines, io::IReadFile* fragmentFile,
                                                                const char* fragmentDefines);

    IVideoDriver* getDriver() const { return m_driver; }
    const std::vector<core::stringc, core::SAllocator<core::stringc> >& getSearchPaths() const { return m_searchPaths; }
    const core::stringc& getSaveFolder() const { return m_saveFolder; }

protected:
    IVideoDriver* m_driver;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    std::vector<core::stringc, core::SAllocator<core::stringc> > m_searchPaths;
    core::stringc m_saveFolder;
};

} // namespace video
} // namespace quarn
