#pragma once

#include "quarn/core/ISharedMemoryBlockHeader.h"
#include "quarn/core/quarnAssert.h"
#include "quarn/core/SSharedString.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/material/IMaterialParameters.h"
#include "quarn/video/driver/material/IMaterialServices.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

namespace detail {
namespace material {
// Materials keep no render state of their own (it lives in the renderer's
// passes); the argument of construction, init and reset is accepted and
// has no effect.
struct SRenderState {};
} // namespace material
} // namespace detail

// One use of a material renderer: its own values for the renderer's
// parameters, the selected technique, and per technique a 32-bit hash word
// by which render lists sort and batch draws. Fields, values and hash words
// share one memory block.
//
// Hash word of a single-pass technique: bits 24-31 the shader byte (low XOR
// high byte of the first pass's shader id), 12-23 the texture hash, 8-11 the
// source blend factor, 0-7 the value hash. Techniques of several passes hash
// to 0xFFFFFFFF. Words are refreshed lazily through the hash-dirty mask.
class CMaterial : public detail::IMaterialParameters<CMaterial, ISharedMemoryBlockHeader<CMaterial> > {
public:
    struct SStateWithoutRenderState {
        u8 technique;
        u16 parametersDirty; // bit t: values of technique t changed since its last commit
        u16 hashDirty;       // bit t: hash word t is stale
        u8 techniqueMapIndex;
    };

    static constexpr bool TracksChanges = true;

    // values null: the renderer's defaults.
    static boost::intrusive_ptr<CMaterial> allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                    const char* name, const SStateWithoutRenderState& state,
                                                    const u8* values = 0,
                                                    const detail::material::SRenderState* renderState = 0);
    // Technique 0, both masks all ones, map index 0, the renderer's defaults.
    static boost::intrusive_ptr<CMaterial> allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                    const char* name = 0, u8 unused = 0);
    // The same in process-buffer memory: a raw pointer, count 0, no
    // reference held; null when the heap gives no memory. End it with
    // destroyProcessBufferHeap.
    static CMaterial* allocateProcessBufferHeap(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                const char* name, const SStateWithoutRenderState& state,
                                                const u8* values = 0,
                                                const detail::material::SRenderState* renderState = 0);
    static void destroyProcessBufferHeap(CMaterial* material);

    // A material of the same renderer with this state and a copy of the
    // values (own pool records and references); name null keeps this name.
    // The copy takes over the hash words and masks as they are.
    boost::intrusive_ptr<CMaterial> clone(const char* name = 0) const;
    CMaterial* cloneHeap(const char* name = 0) const;

    // Copies the values (after dropping the old ones when reinitialising)
    // and takes their references.
    void init(const u8* values, const detail::material::SRenderState* renderState, bool reinitialise);
    // Back to the renderer's defaults, technique 0, map index 0, all marked.
    void reset(const detail::material::SRenderState* renderState = 0);

    const boost::intrusive_ptr<CMaterialRenderer>& getMaterialRenderer() const { return m_renderer; }
    const core::SSharedString& getName() const { return m_name; }
    SStateWithoutRenderState& getState() { return m_state; }
    const SStateWithoutRenderState& getState() const { return m_state; }
    u8 getBaseTechnique() const { return m_state.technique; }
    void setBaseTechnique(u8 technique) { m_state.technique = technique; }
    u16 getParametersDirtyMask() const { return m_state.parametersDirty; }
    u16 getHashDirtyMask() const { return m_state.hashDirty; }
    // The driver clears a technique's bit when it commits it.
    void clearParametersDirty(u8 technique) { m_state.parametersDirty &= (u16)~(1u << technique); }

    // The technique in effect: the base technique through the driver's
    // active technique map, if any. Inline: batching asks for it on every
    // draw.
    u8 getTechnique() const {
        const u8 technique = m_state.technique;
        const IMaterialServices* driver = m_renderer->getDriver();
        if (!driver)
            return technique;
        const u8* map = driver->getTechniqueMap(m_renderer->getID(), m_state.techniqueMapIndex);
        // A map entry that names no technique of the renderer is ignored.
        if (!map || map[technique] >= m_renderer->getTechniqueCount())
            return technique;
        return map[technique];
    }
    u32 getHashCode() const { return getHashCodeOf(getTechnique()); }
    // The word of a technique, refreshed first when stale. Inline: render
    // lists sort by it.
    u32 getHashCodeOf(u8 technique) const {
        QUARN_ASSERT(technique < m_renderer->getTechniqueCount());
        if (technique < 16 && (m_state.hashDirty & (1u << technique)))
            updateHashCode(technique);
        return hashWords()[technique];
    }
    void updateHashCode(u8 technique) const;
    void updateParametersHashCode(u8 technique) const;
    void updateRenderStateHashCode(u8 technique) const;
    // The stored word, without refreshing.
    u32 getHashWord(u8 technique) const { return hashWords()[technique]; }

    // Order of two materials whose words and pass counts are equal: shader
    // ids, then textures, then the first render-state byte, then the first
    // differing value byte, pass by pass.
    bool compare(u8 technique, u8 passCount, const CMaterial& other, u8 otherTechnique) const;
    // The order compare gives two materials of this renderer in this
    // technique, as a byte string: theirs compare as the strings do (first
    // differing unsigned byte decides; equal strings, equal materials).
    // Writes at most capacity bytes and returns the whole string's length,
    // so a length above capacity means only a prefix was written.
    u32 getOrderKey(u8 technique, u8* out, u32 capacity) const;
    // Whether the two techniques bind equal values (shaders and render
    // states are not compared).
    bool areParametersEqual(u8 technique, u8 passCount, const CMaterial& other, u8 otherTechnique) const;
    // Hash words, then pass counts, then compare. The words inline: most
    // comparisons of a render list end there.
    bool operator<(const CMaterial& other) const {
        const u8 a = getTechnique();
        const u8 b = other.getTechnique();
        const u32 mine = getHashCodeOf(a);
        const u32 theirs = other.getHashCodeOf(b);
        if (mine != theirs)
            return mine < theirs;
        return lessOnEqualWords(a, other, b);
    }

    // "Name", "Material Renderer", "BDAE File", "BaseTechnique" and the
    // group "Parameters". Reading takes the technique and the values; a
    // technique name the renderer lacks keeps the technique (logged).
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0);

    // Materials keep no render state.
    static u32 getRenderStateBlockSize(const CMaterialRenderer*) { return 0; }
    void setRenderStateInternal(u8, u8, const detail::material::SRenderState*) {}

    // Parameter-block hooks.
    const SShaderParameterDef* getParameterDef(u16 id) const { return m_renderer->getParameterDef(id); }
    u8* getParameterBlock() { return m_values; }
    const u8* getParameterBlock() const { return m_values; }
    void setDirty() {
        m_state.parametersDirty = 0xFFFF;
        m_state.hashDirty = 0xFFFF;
    }
    template <class F>
    void forEachParameterId(F f) const {
        const u16 count = m_renderer->getParameterCount();
        for (u16 id = 0; id < count; ++id)
            f(id);
    }

    CMaterial(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* name,
              const SStateWithoutRenderState& state, const u8* values, const detail::material::SRenderState* renderState);
    ~CMaterial();

private:
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    static std::size_t getBlockSize(const CMaterialRenderer& renderer);
    // Pass counts, then compare.
    bool lessOnEqualWords(u8 technique, const CMaterial& other, u8 otherTechnique) const;
    bool compareInSameTechnique(u8 technique, u8 passCount, const CMaterial& other) const;
    void copyHashWords(const CMaterial& source);

    // The words follow the object in its block.
    u32* hashWords() const {
        return reinterpret_cast<u32*>(const_cast<u8*>(reinterpret_cast<const u8*>(this)) + sizeof(CMaterial));
    }

    boost::intrusive_ptr<CMaterialRenderer> m_renderer;
    mutable SStateWithoutRenderState m_state;
    core::SSharedString m_name;
    u8* m_values;
};

} // namespace video
} // namespace quarn
