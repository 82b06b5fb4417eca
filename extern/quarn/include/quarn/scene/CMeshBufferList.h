#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "quarn/scene/CMeshBuffer.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialVertexAttributeMap.h"

namespace quarn {
namespace scene {

// The buffers of a mesh, each with the material and attribute map it draws
// with; what every mesh kind answers about its buffers. Indices past the end
// answer null and are ignored when set.
class CMeshBufferList {
public:
    struct SEntry {
        boost::intrusive_ptr<CMeshBuffer> meshBuffer;
        boost::intrusive_ptr<video::CMaterial> material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
    };

    ~CMeshBufferList() { clear(); }

    u32 size() const { return static_cast<u32>(m_entries.size()); }
    void reserve(u32 count) { m_entries.reserve(count); }
    void add(const SEntry& entry) { m_entries.push_back(entry); }

    std::vector<SEntry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<SEntry>::const_iterator end() const { return m_entries.end(); }

    boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 index) const {
        return index < size() ? m_entries[index].meshBuffer : boost::intrusive_ptr<CMeshBuffer>();
    }
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const {
        return index < size() ? m_entries[index].material : boost::intrusive_ptr<video::CMaterial>();
    }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const {
        return index < size() ? m_entries[index].attributeMap
                              : boost::intrusive_ptr<video::CMaterialVertexAttributeMap>();
    }
    // The mesh buffer is left alone, so meshes sharing it keep their own materials.
    void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) {
        if (index >= size())
            return;
        m_entries[index].material = material;
        m_entries[index].attributeMap = attributeMap;
    }

    // Each entry lets go of its map, then its material, then its buffer, and
    // the storage goes too.
    void clear() {
        for (SEntry& entry : m_entries) {
            entry.attributeMap.reset();
            entry.material.reset();
            entry.meshBuffer.reset();
        }
        std::vector<SEntry>().swap(m_entries);
    }

private:
    std::vector<SEntry> m_entries;
};

} // namespace scene
} // namespace quarn
