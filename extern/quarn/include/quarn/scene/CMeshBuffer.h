#pragma once

#include "quarn/collada/records/SBufferConfig.h"
#include "quarn/collada/records/SMesh.h"
#include "quarn/core/IReferenceCounted.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexStreams.h"

#include <boost/intrusive_ptr.hpp>

#include <memory>

namespace quarn {
namespace video {
class IVideoDriver;
}

namespace scene {

// The geometry of one draw call: vertex streams and a primitive stream. Built
// from an asset mesh's records (sharing one index buffer per group and the
// mesh's vertex buffers between every mesh buffer of that mesh), or filled
// by its other makers through the setters. The count starts at 0.
class CMeshBuffer : public IReferenceCounted {
public:
    // An object the mesh buffer owns for a user of its own (skinning,
    // batching): told when the mesh buffer is about to go, then deleted.
    class IAttachment {
    public:
        virtual ~IAttachment() {}
        virtual void onMeshBufferDelete() = 0;
    };

    // flag values: 0 for mesh buffers of assets and procedural shapes.
    static constexpr u8 FLAG_APPENDED = 1;

    CMeshBuffer(const boost::intrusive_ptr<video::CVertexStreams>& streams, const video::CPrimitiveStream& primitives);
    // Group `group` of mesh. Buffers made here borrow the asset's data, so
    // the mesh buffer (and its clones) keep `asset`, the object that owns
    // the records and their data, alive; null when the caller guarantees it.
    // A group index past the mesh's groups, or a source stream index past
    // its streams, is logged and leaves that part out.
    CMeshBuffer(video::IVideoDriver* driver, collada::SMesh& mesh, u32 group, const collada::SBufferConfig& vertexConfig,
                const collada::SBufferConfig& indexConfig, const boost::intrusive_ptr<const IReferenceCounted>& asset);
    ~CMeshBuffer() override;

    CMeshBuffer(const CMeshBuffer&) = delete;
    CMeshBuffer& operator=(const CMeshBuffer&) = delete;

    // New vertex streams over the same buffers, the same primitive stream,
    // flag and asset; no attachment.
    boost::intrusive_ptr<CMeshBuffer> clone() const;

    const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return m_streams; }
    void setVertexStreams(const boost::intrusive_ptr<video::CVertexStreams>& streams) { m_streams = streams; }
    video::CPrimitiveStream& getPrimitiveStream() { return m_primitives; }
    const video::CPrimitiveStream& getPrimitiveStream() const { return m_primitives; }
    IAttachment* getAttachment() const { return m_attachment.get(); }
    // Takes ownership; a previous attachment is deleted.
    void setAttachment(IAttachment* attachment) { m_attachment.reset(attachment); }
    u8 getFlag() const { return m_flag; }
    void setFlag(u8 flag) { m_flag = flag; }
    const boost::intrusive_ptr<const IReferenceCounted>& getAsset() const { return m_asset; }
    // The batch mesh (not counted) and segment that a dynamic batch segment
    // cut from this buffer lives in; null and 0 when none.
    void setBatchLink(const IReferenceCounted* owner, u32 segment) {
        m_batchOwner = owner;
        m_batchSegment = segment;
    }
    const IReferenceCounted* getBatchOwner() const { return m_batchOwner; }
    u32 getBatchSegment() const { return m_batchSegment; }

protected:
    void onDelete() override;

private:
    void buildFromAsset(video::IVideoDriver* driver, collada::SMesh& mesh, const collada::SMeshBuffer& group,
                        const collada::SBufferConfig& vertexConfig);

    // Declared first so that it goes last: the buffers below may borrow its memory.
    boost::intrusive_ptr<const IReferenceCounted> m_asset;
    boost::intrusive_ptr<video::CVertexStreams> m_streams;
    video::CPrimitiveStream m_primitives;
    std::unique_ptr<IAttachment> m_attachment;
    u8 m_flag;
    const IReferenceCounted* m_batchOwner = 0;
    u32 m_batchSegment = 0;
};

} // namespace scene
} // namespace quarn
