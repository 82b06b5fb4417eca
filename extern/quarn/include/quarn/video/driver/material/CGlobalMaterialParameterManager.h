#pragma once

#include "quarn/core/SIDedCollection.h"
#include "quarn/video/driver/material/IMaterialParameters.h"
#include "quarn/video/shader/SShaderParameterDef.h"

namespace quarn {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io

namespace video {

class IVideoDriver;
class CGlobalMaterialParameterManager;

namespace detail {
namespace globalmaterialparametermanager {

struct SEmptyBase {};

// Kept with each registered name: the use count (1 is the registry's own
// hold) and the manager, whose values the removal hook releases.
struct SPropeties {
    u32 useCount = 1;
    CGlobalMaterialParameterManager* manager = 0;
    void onRemove(void* collection, u16 id);
};

// Definitions are held by value; a slot without a name is free.
struct SValueTraits {
    static bool isEmpty(const SShaderParameterDef& def) { return def.name.isNull(); }
    static bool isUsedOutside(const SShaderParameterDef&, const SPropeties& properties) {
        return properties.useCount != 1;
    }
    template <class TValue>
    static TValue makeInvalid() {
        return TValue();
    }
};

} // namespace globalmaterialparametermanager
} // namespace detail

// The engine-wide shader parameters (fog, the scene ambient light, the
// dynamic lights): named values that any pass can bind beside its material's
// own. The driver owns one. Values live in one block at each definition's
// offset; the driver reads them from there at every commit, so a value set
// here reaches every pass that binds it without further calls.
//
// Ids stay valid while the block grows; only pointers into the block move
// (getParameterBlock answers the current start). Nothing is hashed or
// tracked: setters store without comparing.
class CGlobalMaterialParameterManager
    : public detail::IMaterialParameters<CGlobalMaterialParameterManager,
                                         detail::globalmaterialparametermanager::SEmptyBase> {
public:
    typedef core::detail::SIDedCollection<SShaderParameterDef, u16, false,
                                          detail::globalmaterialparametermanager::SPropeties,
                                          detail::globalmaterialparametermanager::SValueTraits>
        TRegistry;

    static constexpr bool TracksChanges = false;

    explicit CGlobalMaterialParameterManager(IVideoDriver* driver = 0);
    // Releases the block and the registry, not the objects the values refer
    // to: the owner calls clearParameters first.
    ~CGlobalMaterialParameterManager();

    CGlobalMaterialParameterManager(const CGlobalMaterialParameterManager&) = delete;
    CGlobalMaterialParameterManager& operator=(const CGlobalMaterialParameterManager&) = delete;

    // The new parameter's id (values zero), the existing id for a name already
    // registered (warning; the rest is not compared), or 0xFFFF for a null or
    // empty name, an unknown type or value type, or an array size of 0.
    u16 addParameter(const char* name, E_SHADER_PARAMETER_TYPE type, E_SHADER_PARAMETER_VALUE_TYPE valueType,
                     u32 arraySize, u8 subId);
    // Unused parameters only (use count 1); false for a used or unknown id.
    bool remove(u16 id);
    u16 removeAll();
    u16 removeUnused();
    // Drops every value, keeping the definitions.
    void clearParameters();

    // Raise and lower a use; the id must be in use.
    void grabInternal(u16 id);
    void dropInternal(u16 id);
    u32 getUseCount(u16 id) const;

    u16 getId(const char* name) const { return m_registry.getId(name); }
    // The definition of a parameter in use; null for a free slot or beyond the table.
    const SShaderParameterDef* getParameterDef(u16 id) const;
    const TRegistry& getRegistry() const { return m_registry; }

    // Trims the block to its used size when no removal has happened yet.
    void pack();
    void setAutoPacking(bool enabled);
    bool getAutoPacking() const { return m_autoPacking; }
    bool isContiguous() const { return m_contiguous; }
    bool isTight() const { return m_tight; }
    u32 getUsedSize() const { return (u32)(m_used - m_begin); }
    u32 getCapacity() const { return (u32)(m_capacityEnd - m_begin); }

    // The start of the value block; it moves when the block grows.
    u8* getParameterBlock() { return m_begin; }
    const u8* getParameterBlock() const { return m_begin; }

    // Definitions (in name order) and values; with options whose flags hold
    // the value 2, the values alone.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = 0) const;
    // Registers the definitions read (sub-id 0xFF) and reads the values.
    // A malformed document is refused (logged, false) before anything is
    // registered.
    bool deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = 0);

    // Parameter-block hooks.
    void setDirty() {}
    template <class F>
    void forEachParameterId(F f) const {
        for (TRegistry::const_iterator it = m_registry.idBegin(); it != m_registry.idEnd(); ++it)
            f(it->second.id);
    }

private:
    bool reserve(u32 usedSize);

    TRegistry m_registry;
    IVideoDriver* m_driver;
    u8* m_begin;
    u8* m_used;
    u8* m_capacityEnd;
    bool m_contiguous;
    bool m_tight;
    bool m_autoPacking;
};

} // namespace video
} // namespace quarn
