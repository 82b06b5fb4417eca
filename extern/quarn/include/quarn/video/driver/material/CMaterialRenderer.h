#pragma once

#include "quarn/core/ISharedMemoryBlockHeader.h"
#include "quarn/core/SSharedString.h"
#include "quarn/video/driver/material/IMaterialParameters.h"
#include "quarn/video/driver/material/SRenderPass.h"
#include "quarn/video/shader/SShaderParameterDef.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

class IMaterialServices;
class CMaterialRenderer;

namespace detail {
namespace material_renderer_manager {

// One finished technique as the renderer manager hands it over: its passes
// carry a render state and a shader; a pass whose bindings pointer is set
// takes its bound ids from the id array given to allocate.
struct STechniqueDesc {
    core::SSharedString name;
    u8 passCount;
    const SRenderPass* passes;
};

struct STechniqueList {
    const STechniqueDesc* techniques;
    u8 count;
};

} // namespace material_renderer_manager
} // namespace detail

// An effect: named techniques of render passes, the definitions of its
// parameters and their default values, all in one memory block. Built only
// through allocate (by the renderer manager), immutable afterwards except for
// the defaults and the passes' render states; shared by counted references.
class CMaterialRenderer
    : public detail::IMaterialParameters<CMaterialRenderer, ISharedMemoryBlockHeader<CMaterialRenderer> > {
public:
    // One step of the order of two materials of this renderer in one
    // technique (CMaterial::compare): per pass its texture slots first, then
    // its other bound values in binding order, then a pass end. Built with
    // the passes, so that comparing such materials walks no definitions.
    struct SOrderStep {
        enum E_KIND { EOK_TEXTURES, EOK_BYTES, EOK_MATRICES, EOK_UNKNOWN, EOK_PASS_END };
        u32 offset; // in the value block
        u32 length; // bytes; elements for textures and matrices
        u8 kind;
        u8 stride; // element size of textures and matrices
    };
    struct STechnique {
        core::SSharedString name;
        u8 passCount;
        SRenderPass* passes;
        const SOrderStep* order = 0;
        u32 orderKeyLength = 0; // bytes of a material's order key (CMaterial::getOrderKey)
    };

    static constexpr bool TracksChanges = false;

    // The new renderer with one reference, or null when no memory is left.
    // boundIds holds, pass after pass, the ids of every pass that carries
    // bindings, as many as its shader has bindable parameters (bindingCount
    // in all); parameter offsets must fit dataSize. Global ids take one use
    // of the driver's global parameter.
    static boost::intrusive_ptr<CMaterialRenderer>
    allocate(IMaterialServices* driver, u16 id, const char* name,
             const detail::material_renderer_manager::STechniqueList& techniques, u16 parameterCount,
             const SShaderParameterDef* const* parameters, u32 dataSize, u16 bindingCount, const u16* boundIds);

    // The first id at or after start with that type, or 0xFFFF.
    u16 getParameterID(E_SHADER_PARAMETER_TYPE type, u16 start = 0) const;
    // The first id at or after start with that name, or 0xFFFF; a name never
    // interned is answered without a scan.
    u16 getParameterID(const char* name, u16 start = 0) const;
    // The technique of that name, or 255.
    u8 getTechniqueID(const char* name) const;

    // Replaces the pass's state when it differs (flagging it changed).
    // Technique and pass must exist.
    void setRenderState(u8 technique, u8 pass, const detail::renderpass::SRenderState& state);
    // Distinct renderer light parameters the pass binds, over both stages.
    u16 getBindedLightCount(u8 technique, u8 pass) const;

    // "Name", "Parameter Defaults" and "Techniques" with a group per technique
    // and "Pass %u" per pass. Reading takes the defaults and the render
    // states of a renderer of the same shape.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0);

    IMaterialServices* getDriver() const { return m_driver; }
    // Cut by the renderer manager as it goes, so a renderer held beyond it
    // no longer reaches the driver.
    void clearDriver() { m_driver = 0; }
    const char* getName() const { return m_name; }
    u16 getID() const { return m_id; }
    u16 getParameterCount() const { return m_parameterCount; }
    u8 getTechniqueCount() const { return m_techniqueCount; }
    // Bit t for every technique t of the renderer below 16 (the techniques
    // a material's 16-bit dirty masks name).
    u16 getTechniqueMask() const { return m_techniqueMask; }
    u16 getPassCount() const { return m_passCount; }
    u32 getParameterDataSize() const { return m_dataSize; }
    const STechnique& getTechnique(u8 technique) const { return m_techniques[technique]; }
    const STechnique* getTechniques() const { return m_techniques; }
    SRenderPass* getPasses() const { return m_passes; }
    const SRenderPass& getPass(u8 technique, u8 pass) const { return m_techniques[technique].passes[pass]; }
    // The position of the technique's first pass in the flat pass array.
    u16 getFirstPassIndex(u8 technique) const { return (u16)(m_techniques[technique].passes - m_passes); }

    // Parameter-block hooks.
    const SShaderParameterDef* getParameterDef(u16 id) const {
        return id < m_parameterCount ? &m_parameters[id] : 0;
    }
    u8* getParameterBlock() { return m_data; }
    const u8* getParameterBlock() const { return m_data; }
    void setDirty() {}
    template <class F>
    void forEachParameterId(F f) const {
        for (u16 id = 0; id < m_parameterCount; ++id)
            f(id);
    }

private:
    friend void quarn::intrusive_ptr_release<>(const ISharedMemoryBlockHeader<CMaterialRenderer>* header);

    CMaterialRenderer(IMaterialServices* driver, u16 id, const char* name,
                      const detail::material_renderer_manager::STechniqueList& techniques, u16 passCount,
                      u16 parameterCount, const SShaderParameterDef* const* parameters, u32 dataSize,
                      u16 bindingCount, const u16* boundIds);
    ~CMaterialRenderer();
    CMaterialRenderer(const CMaterialRenderer&) = delete;
    CMaterialRenderer& operator=(const CMaterialRenderer&) = delete;

    void buildPass(SRenderPass& pass, const SRenderPass& desc, u16*& area, const u16*& boundIds);
    void groupBindings(SRenderPass& pass);
    void buildOrder(STechnique& technique, SOrderStep*& area) const;

    IMaterialServices* m_driver;
    const char* m_name;
    u16 m_id;
    u16 m_parameterCount;
    u8 m_techniqueCount;
    u16 m_techniqueMask;
    u16 m_passCount;
    u32 m_dataSize;
    STechnique* m_techniques;
    SRenderPass* m_passes;
    SShaderParameterDef* m_parameters;
    u8* m_data;
};

} // namespace video
} // namespace quarn
