#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnString.h"
#include "quarn/video/shader/EShaderParameterType.h"
#include "quarn/video/shader/EShaderStage.h"
#include "quarn/video/shader/EVertexAttribute.h"
#include "quarn/video/shader/IBatchBaker.h"
#include "quarn/video/shader/SShaderParameterDef.h"
#include "quarn/video/shader/SShaderVertexAttributeDef.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {
class IVideoDriver;

// A shader program as the engine sees it: its uniforms classified by
// parameter type in two stage tables, its attribute inputs, the mask of the
// vertex attributes it reads, a hash for sorting and batching, and the batch
// baker it shares with every shader of the same hash. Shader managers create
// and register shaders; holders use intrusive pointers (count 0 at
// construction).
//
// In each stage table the parameters the driver supplies (types 33 to 61)
// come first, their number being the table's automatic count. The concrete
// class owns the definition arrays and installs them with the setters below.
class IShader : public IReferenceCounted {
public:
    IShader(u16 id, const char* name, IVideoDriver* driver);
    ~IShader() override;
    IShader(const IShader&) = delete;
    IShader& operator=(const IShader&) = delete;

    // Name, vertex attributes with their locations, the mask and both stage
    // tables (see IShader.cpp for the layout).
    virtual void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const;
    // Updates the existing definitions in place (it never adds or removes
    // one); type names that are unknown are refused with a log line and the
    // definition keeps its value.
    virtual void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0);
    // Frees what the graphics library holds for the shader.
    virtual void releaseDriverSpecificResources() = 0;
    // Brought up to date first when out of date.
    virtual u32 getHashValue() const = 0;
    // Bytes of the shader's texts.
    virtual s32 getShaderSize() const = 0;
    // Shares the baker map's baker of key, made for this shader when the key
    // has none yet (logged and left without a baker when no factory is set).
    virtual void initBatchBaker(u32 key) const;

    // Index of the first definition at or after start with that type or
    // name, or 0xFFFF. A name never interned as a shared string cannot be a
    // definition's, so it is answered without looking at the table.
    u16 getParameterID(E_SHADER_PARAMETER_TYPE type, E_SHADER_STAGE stage, u16 start = 0) const;
    u16 getParameterID(const char* name, E_SHADER_STAGE stage, u16 start = 0) const;
    // Index of the first attribute definition for attribute, or 255.
    u8 getVertexAttributeDefIndex(E_VERTEX_ATTRIBUTE attribute) const;

    u16 getId() const { return m_id; }
    const core::stringc& getName() const { return m_name; }
    IVideoDriver* getDriver() const { return m_driver; }
    // Called with a shader's driver as the shader goes, so that the driver
    // (which holds its current shader by plain pointer) forgets it. The
    // driver library sets it: drivers sit above this library.
    typedef void (*TDestroyedNotifier)(IVideoDriver* driver, const IShader* shader);
    static void setDestroyedNotifier(TDestroyedNotifier notifier);
    // The driver went away first: nothing is told any more.
    void detachDriver() { m_driver = 0; }
    const SShaderParameterDef* getParameterDefinitions(E_SHADER_STAGE stage) const;
    u16 getParameterCount(E_SHADER_STAGE stage) const;
    u16 getAutomaticParameterCount(E_SHADER_STAGE stage) const;
    const SShaderVertexAttributeDef* getVertexAttributeDefinitions() const { return m_vertexAttributes; }
    u8 getVertexAttributeCount() const { return m_vertexAttributeCount; }
    u32 getVertexAttributeMask() const { return m_vertexAttributeMask; }
    // The smallest sub id of the per-light parameters (types 18 to 26), or
    // 255: light uniforms numbered from there bind dynamic lights from 0.
    u8 getFirstLightIndex() const { return m_firstLightIndex; }
    bool isValid() const { return m_valid != 0; }
    const boost::intrusive_ptr<IBatchBaker>& getBatchBaker() const { return m_batchBaker; }
    // Lets go of the shared baker (the renderer manager drops every baker).
    void releaseBatchBaker() const { m_batchBaker = 0; }

protected:
    struct SParameterTable {
        SShaderParameterDef* definitions = 0;
        u16 automaticCount = 0;
        u16 count = 0;
    };

    // Installs the attribute definitions (not owned) and rebuilds the mask.
    void setVertexAttributes(SShaderVertexAttributeDef* definitions, u8 count);
    // Installs a stage's definitions (not owned), automatic ones first, and
    // recomputes the first light index.
    void setParameters(E_SHADER_STAGE stage, SShaderParameterDef* definitions, u16 count, u16 automaticCount);
    void setValid(bool valid) { m_valid = valid ? 1 : 0; }
    void updateFirstLightIndex();

    IVideoDriver* m_driver;
    mutable boost::intrusive_ptr<IBatchBaker> m_batchBaker;
    core::stringc m_name;
    SShaderVertexAttributeDef* m_vertexAttributes;
    SParameterTable m_parameters[ESS_COUNT];
    u32 m_vertexAttributeMask;
    u8 m_vertexAttributeCount;
    u8 m_firstLightIndex;
    u8 m_valid;
    u16 m_id;

private:
    const SParameterTable& table(E_SHADER_STAGE stage) const;
};

} // namespace video
} // namespace quarn
