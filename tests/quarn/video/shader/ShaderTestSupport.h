#pragma once

// Shaders with definitions for the shader tests (the null shader has none),
// and a batch baker standing in for the driver's until batching exists.

#include "quarn/video/BakerMap.h"
#include "quarn/video/IBatchBaker.h"
#include "quarn/video/IShader.h"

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

// Remembers the shader it was made for; counts the live bakers.
class CTestBaker : public IBatchBaker {
public:
    explicit CTestBaker(const IShader& shader) : m_shader(&shader) { ++Alive; }
    ~CTestBaker() override { --Alive; }
    static IBatchBaker* create(const IShader& shader) { return new CTestBaker(shader); }

    const IShader* m_shader;
    static int Alive;
};

// Installs the test baker's factory for a scope and empties the baker map after.
struct SScopedTestBakers {
    SScopedTestBakers() : m_previous(setBatchBakerFactory(&CTestBaker::create)) {}
    ~SScopedTestBakers() {
        removeAllBatchBakers();
        setBatchBakerFactory(m_previous);
    }
    TBatchBakerFactory m_previous;
};

} // namespace shaderTest
