#pragma once

#include "Gameplay/Core/Components/IGameObjectMaterials.h"

#include "quarn/core/vector4d.h"
#include "quarn/scene/IMesh.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace scene {
class ISceneNode;
} // namespace scene
namespace video {
class IVideoDriver;
} // namespace video
} // namespace quarn

// The materials of a game object's model meshes (IGameObjectMaterials):
// every mesh buffer below the node, with its material in each set and what
// transparency puts back. Set 0 is the meshes' own; a set added from a
// Collada file's material is one material for every buffer, or with clone
// one copy per buffer carrying the buffer's own textures. The nodes are
// grabbed. Main thread.
class CSceneObjectMaterials : public IGameObjectMaterials {
public:
    // Null when no mesh buffer lies below node (shadow: its own meshes left
    // out, its children's kept).
    static CSceneObjectMaterials* Collect(quarn::scene::ISceneNode* node, quarn::scene::ISceneNode* shadow,
                                          quarn::video::IVideoDriver* driver);
    ~CSceneObjectMaterials() override;

    bool AddMaterialSet(const char* file, const char* material, int layer, bool clone) override;
    void SwitchToSet(int set) override;
    void EnableTransparency(int set, quarn::video::SColor colour, int layer, bool forceBlend, bool additive) override;
    void DisableTransparency(int set) override;

    int GetSetCount() const { return int(m_layers.size()); }
    size_t GetBufferCount() const { return m_buffers.size(); }
    // The material buffer i has in set, or null.
    quarn::video::CMaterial* GetMaterial(size_t buffer, int set) const;

private:
    enum : quarn::u8 { NO_TECHNIQUE = 0xFF };
    enum : quarn::u16 { NO_PARAMETER = 0xFFFF };
    struct SEntry {
        boost::intrusive_ptr<quarn::video::CMaterial> material;
        quarn::u8 technique = 0; // to go back to
        quarn::u8 transparent = NO_TECHNIQUE, additive = NO_TECHNIQUE, opaque = NO_TECHNIQUE;
        quarn::u16 colourId = NO_PARAMETER;
        quarn::core::vector4df colour;
    };
    struct SBuffer {
        quarn::scene::ISceneNode* node;
        boost::intrusive_ptr<quarn::scene::IMesh> mesh;
        quarn::u32 index;
        boost::intrusive_ptr<quarn::video::CMaterialVertexAttributeMap> attributes;
        int ownLayer;
        std::vector<SEntry> sets;
    };

    CSceneObjectMaterials() {}
    static SEntry entryOf(const boost::intrusive_ptr<quarn::video::CMaterial>& material);
    void collect(quarn::scene::ISceneNode* node, quarn::scene::ISceneNode* shadow);
    bool valid(int set) const { return set >= 0 && set < int(m_layers.size()); }
    void apply(int set);

    quarn::video::IVideoDriver* m_driver = nullptr;
    std::vector<SBuffer> m_buffers;
    // Per set: its render layer (-1 for set 0: each node's own).
    std::vector<int> m_layers;
};
