/*
 * Builds a shader from plain test tables: the constructor converts the attribute rows, then runs
 * one install step per stage, and the base class receives each finished member table.
 */
#include "ShaderTestSupport.h"

namespace shaderTest {

CTestShader::CTestShader(u16 id, const char* name, const std::vector<SAttribute>& attributes,
                         const std::vector<SParameter>& stage0, const std::vector<SParameter>& stage1)
    : IShader(id, name, 0) {
    for (const SAttribute& a : attributes) {
        SShaderVertexAttributeDef def;
        def.name = a.name;
        def.attribute = a.attribute;
        def.location = a.location;
        m_attributes.push_back(def);
    }
    // Handed over only once filled, since push_back may move the storage.
    setVertexAttributes(m_attributes.data(), (u8)m_attributes.size());
    install(ESS_VERTEX, stage0);
    install(ESS_FRAGMENT, stage1);
}

void CTestShader::install(E_SHADER_STAGE stage, const std::vector<SParameter>& parameters) {
    u16 automatic = 0;
    for (const SParameter& p : parameters) {
        SShaderParameterDef def;
        def.name = p.name;
        def.type = (u16)p.type;
        def.valueType = (u8)p.valueType;
        def.subId = p.subId;
        def.arraySize = 1;
        // Taken before the push, so a stage's indices run 10, 11, 12 in table order.
        def.index = (u32)m_definitions[stage].size() + 10;
        if (isAutomaticParameterType(p.type))
            ++automatic;
        m_definitions[stage].push_back(def);
    }
    // A stage with no parameters still gets here, with both counts zero.
    setParameters(stage, m_definitions[stage].data(), (u16)m_definitions[stage].size(), automatic);
}

} // namespace shaderTest
