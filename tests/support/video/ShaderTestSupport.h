#pragma once

// Shaders with definitions for the shader tests (the null shader has none),
// and the baker map emptied around a test.

#include "quarn/video/shader/BakerMap.h"
#include "quarn/video/driver/batching/CGenericBaker.h"
#include "quarn/video/shader/IShader.h"

#include <vector>

namespace shaderTest {

using namespace quarn;
using namespace quarn::video;

struct SParameter {
    const char* name;
    E_SHADER_PARAMETER_TYPE type;
    E_SHADER_PARAMETER_VALUE_TYPE valueType;
    u8 subId;
};

struct SAttribute {
    const char* name;
    E_VERTEX_ATTRIBUTE attribute;
    u16 location;
};

// A shader whose tables are given; automatic parameters must come first.
class CTestShader : public IShader {
public:
    CTestShader(u16 id, const char* name, const std::vector<SAttribute>& attributes,
                const std::vector<SParameter>& stage0, const std::vector<SParameter>& stage1 = {});

    void releaseDriverSpecificResources() override { ++m_releases; }
    u32 getHashValue() const override { return 1000u + m_id; }
    s32 getShaderSize() const override { return 0; }

    SShaderParameterDef& parameter(E_SHADER_STAGE stage, u16 i) { return m_definitions[stage][i]; }
    SShaderVertexAttributeDef& attribute(u8 i) { return m_attributes[i]; }

    int m_releases = 0;

private:
    void install(E_SHADER_STAGE stage, const std::vector<SParameter>& parameters);

    std::vector<SShaderVertexAttributeDef> m_attributes;
    std::vector<SShaderParameterDef> m_definitions[ESS_COUNT];
};

// The engine's baker factory for a scope, with the baker map emptied after.
struct SScopedTestBakers {
    SScopedTestBakers() : m_previous(setBatchBakerFactory(&CGenericBaker::create)) {}
    ~SScopedTestBakers() {
        removeAllBatchBakers();
        setBatchBakerFactory(m_previous);
    }
    TBatchBakerFactory m_previous;
};

} // namespace shaderTest
