#pragma once

#include "CGLSLShaderCode.h"

#include "quarn/core/SAllocator.h"
#include "quarn/video/shader/IShaderManager.h"

#include <map>

namespace quarn {
namespace io {
class IReadFile;
}

namespace video {

// The GL ES 2 driver's shader manager: builds programs from two texts or two
// files behind a prefix of defines (driver options, then "glsl.config"),
// compiles each distinct stage once through a cache keyed by stage hash, and
// registers linked programs by name so that a second request is free.
class CGLSLShaderManager : public IShaderManager {
public:
    CGLSLShaderManager();
    ~CGLSLShaderManager() override;

    // The registered program of that name, else a new one built from the
    // texts; empty when a stage fails to compile or the link fails.
    boost::intrusive_ptr<IShader> createShader(const char* name, const char* vertexSource, const char* vertexDefines,
                                               const char* fragmentSource, const char* fragmentDefines);
    // As above with the sources read whole from files (not read at all when
    // the name is registered). The files stay the caller's.
    boost::intrusive_ptr<IShader> createShader(const char* name, io::IReadFile* vertexFile, const char* vertexDefines,
                                               io::IReadFile* fragmentFile, const char* fragmentDefines);
    boost::intrusive_ptr<IShader> createShaderImpl(const char* name, const char* vertexSource,
                                                   const char* vertexDefines, const char* fragmentSource,
                                                   const char* fragmentDefines);
    // A compiled stage, shared through the cache; empty when it fails to compile.
    boost::intrusive_ptr<CGLSLShaderCode> createShaderCode(const char* source, E_SHADER_TYPE type, const char* prefix);
    // Reads "glsl.config" once it exists; each '^' becomes a line break.
    void initAdditionalConfig();

    boost::intrusive_ptr<IShader> createEmptyShader(const char* name) override;
    boost::intrusive_ptr<IShader> createShaderFromSources(const char* name, const char* vertexSource,
                                                          const char* fragmentSource) override;
    boost::intrusive_ptr<IShader> createShaderFromFiles(const char* name, io::IReadFile* vertexFile,
                                                        const char* vertexDefines, io::IReadFile* fragmentFile,
                                                        const char* fragmentDefines) override {
        return createShader(name, vertexFile, vertexDefines, fragmentFile, fragmentDefines);
    }
    u16 removeUnusedShaders() override;

    u32 getCachedStageCount() const { return (u32)m_stages.size(); }
    const char* getConfigText() const { return m_config; }

private:
    typedef std::map<u32, boost::intrusive_ptr<CGLSLShaderCode>, std::less<u32>,
                     core::SAllocator<std::pair<const u32, boost::intrusive_ptr<CGLSLShaderCode> > > >
        TStageCache;

    TStageCache m_stages;
    char* m_config;
};

} // namespace video
} // namespace quarn
