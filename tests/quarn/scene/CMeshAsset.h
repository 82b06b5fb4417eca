#pragma once

#include "quarn/collada/records/SMesh.h"
#include "quarn/core/IReferenceCounted.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace scene {
namespace test {

// A loaded asset mesh as the asset layer hands it out: the records and the
// memory they point into, owned together by one counted object that says
// when it goes.
class CMeshAsset : public IReferenceCounted {
public:
    explicit CMeshAsset(bool* deleted = 0) : m_deleted(deleted) {
        setReferenceCount(0);
        m_dequantizations.reserve(8);
    }
    ~CMeshAsset() override {
        if (m_deleted)
            *m_deleted = true;
    }

    // Separate streams: one float stream per entry of values (components
    // per vertex in components); groups are added with addGroup.
    void setStreams(const std::vector<std::vector<f32> >& values, const std::vector<u16>& components) {
        m_values = values;
        m_streams.resize(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            m_streams[i].valueType = video::EVAVT_FLOAT;
            m_streams[i].componentCount = components[i];
            m_streams[i].valueCount = static_cast<u32>(m_values[i].size());
            m_streams[i].data = m_values[i].data();
        }
        mesh.isInterleaved = false;
        mesh.streams = m_streams.data();
        mesh.streamCount = static_cast<u32>(m_streams.size());
    }
    // One interleaved block of float vertices: stream i has components[i]
    // floats, packed in stream order.
    void setInterleaved(u32 vertexCount, const std::vector<u16>& components) {
        u32 stride = 0;
        m_interleavedStreams.resize(components.size());
        for (size_t i = 0; i < components.size(); ++i) {
            m_interleavedStreams[i].offset = stride;
            m_interleavedStreams[i].valueType = video::EVAVT_FLOAT;
            m_interleavedStreams[i].componentCount = components[i];
            stride += 4u * components[i];
        }
        m_block.assign(static_cast<size_t>(stride / 4) * vertexCount, 0.f);
        for (size_t i = 0; i < m_block.size(); ++i)
            m_block[i] = static_cast<f32>(i);
        mesh.isInterleaved = true;
        mesh.vertexCount = vertexCount;
        mesh.interleaved.stride = static_cast<u16>(stride);
        mesh.interleaved.streams = m_interleavedStreams.data();
        mesh.interleaved.streamCount = static_cast<u32>(m_interleavedStreams.size());
        mesh.interleaved.data = m_block.data();
    }
    void quantize(u32 stream, const collada::SMesh::SDequantization& record) {
        m_dequantizations.push_back(record);
        // Reserved in the constructor, so the address holds.
        m_interleavedStreams[stream].dequantization = &m_dequantizations.back();
    }
    // A triangle list of the given indices (16-bit or 32-bit by the highest).
    collada::SMeshBuffer& addGroup(const std::vector<u32>& indices, std::vector<std::pair<u32, s8> > sources) {
        m_groups.emplace_back();
        collada::SMeshBuffer& group = m_groups.back();
        u32 lowest = indices.empty() ? 0 : indices[0], highest = lowest;
        for (u32 index : indices) {
            lowest = index < lowest ? index : lowest;
            highest = index > highest ? index : highest;
        }
        m_indices.emplace_back();
        std::vector<u8>& bytes = m_indices.back();
        const bool wide = highest >= 65536;
        for (u32 index : indices)
            for (u32 b = 0; b < (wide ? 4u : 2u); ++b)
                bytes.push_back(static_cast<u8>(index >> (8 * b)));
        group.indices = bytes.data();
        group.indexCount = static_cast<u32>(indices.size());
        group.lowestIndex = lowest;
        group.highestIndex = highest;
        for (const auto& source : sources)
            group.sources[source.first] = source.second;
        mesh.groups = m_groups.data();
        mesh.groupCount = static_cast<u32>(m_groups.size());
        return group;
    }

    collada::SMesh mesh;

private:
    bool* m_deleted;
    std::vector<std::vector<f32> > m_values;
    std::vector<collada::SMesh::SStream> m_streams;
    std::vector<collada::SMesh::SInterleavedStream> m_interleavedStreams;
    std::vector<f32> m_block;
    std::vector<collada::SMesh::SDequantization> m_dequantizations;
    std::vector<collada::SMeshBuffer> m_groups;
    std::vector<std::vector<u8> > m_indices;
};

} // namespace test
} // namespace scene
} // namespace quarn
