// Feeds arbitrary bytes to the shader manager as a shader description file,
// and reads the same document into a shader that has attribute and parameter
// definitions, then writes that shader's description again, so that an enum
// used as a table index, an unchecked group or a leak shows up under the
// sanitizers.

#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/IAttributesReader.h"
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"
#include "quarn/video/shader/CNullShaderManager.h"
#include "quarn/video/shader/IShader.h"

#include <cstddef>
#include <cstdint>

using namespace quarn;
using namespace quarn::video;

namespace {

// A shader with one attribute and two parameters per stage.
class CFuzzShader : public IShader {
public:
    CFuzzShader() : IShader(1, "fuzz", 0) {
        const char* attributeNames[] = {"inPosition", "inUV"};
        for (int i = 0; i < 2; ++i) {
            m_attributes[i].name = attributeNames[i];
            m_attributes[i].attribute = (u16)(i == 0 ? EVA_POSITION : EVA_TEXCOORD0);
        }
        setVertexAttributes(m_attributes, 2);
        const char* parameterNames[] = {"uMVP", "uLight0Pos", "uTexture", "uFog"};
        for (int i = 0; i < 4; ++i) {
            m_parameters[i].name = parameterNames[i];
            m_parameters[i].type = (u16)guessShaderParameterType(parameterNames[i]);
        }
        setParameters(ESS_VERTEX, m_parameters, 2, 1);
        setParameters(ESS_FRAGMENT, m_parameters + 2, 2, 0);
    }
    void releaseDriverSpecificResources() override {}
    u32 getHashValue() const override { return m_id; }
    s32 getShaderSize() const override { return 0; }

private:
    SShaderVertexAttributeDef m_attributes[2];
    SShaderParameterDef m_parameters[4];
};

struct SEngine {
    SEngine() {
        quarn::init();
        fileSystem = new io::CFileSystem();
        manager.init(0, fileSystem.get(), true);
    }
    boost::intrusive_ptr<io::IFileSystem> fileSystem;
    CNullShaderManager manager;
};

void readIntoShaderWithDefinitions(io::IFileSystem* fileSystem, io::IReadFile* file) {
    file->seek(0, false);
    io::IQuarnXMLReader* xml = fileSystem->createXMLReader(file);
    if (!xml)
        return;
    io::IAttributes* attributes = fileSystem->createEmptyAttributes(0);
    io::IAttributesReader* reader = io::createXMLAttributesReader(xml, false, 0);
    reader->read(attributes);
    delete reader;
    xml->drop();
    {
        boost::intrusive_ptr<CFuzzShader> shader(new CFuzzShader);
        shader->deserializeAttributes(attributes);
        attributes->clear();
        shader->serializeAttributes(attributes);
        for (int stage = 0; stage < ESS_COUNT; ++stage)
            shader->getParameterID("uFog", (E_SHADER_STAGE)stage);
    }
    attributes->drop();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SEngine engine;
    io::IReadFile* file = io::createMemoryReadFile(data, (long)size, "fuzz.shd", false);
    if (!file)
        return 0;
    engine.manager.loadShader(file);
    readIntoShaderWithDefinitions(engine.fileSystem.get(), file);
    file->drop();
    engine.manager.removeAll(true);
    return 0;
}
