#pragma once

#include "quarn/collada/IObject.h"
#include "quarn/core/CMatrix4.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/scene/IMesh.h"

namespace quarn {
namespace video {
class IVideoDriver;
}
namespace collada {

// When a mesh is asked to prepare one of its buffers: while its node
// registers for rendering, or just before the buffer is drawn.
enum E_PREPARE_BUFFER_STEP { EPBS_REGISTER = 0, EPBS_DRAW = 1 };

// Bits of the answer to that question.
enum E_PREPARE_BUFFER_RESULT : u32 {
    // Process storage was obtained and filled: register and draw, then release it.
    EPBR_PROCESS_BUFFER = 4,
    // Do not register the buffer.
    EPBR_DONT_REGISTER = 8,
    // Draw the buffer as it is.
    EPBR_READY = 16,
    // Not drawn this frame, but the mesh's box is brought up to date.
    EPBR_BOX_ONLY = 5,
};

// Every mesh built from a database: a scene mesh that also knows its kind,
// its id and the database handle that keeps its records loaded, and that
// may prepare (skin, morph) a buffer before it is drawn. The count starts
// at 0; meshes are held through intrusive pointers.
class IMesh : public scene::IMesh, public IObject {
public:
    enum E_MESH_TYPE : u32 { EMT_STATIC = 0, EMT_MORPHING = 1, EMT_SKINNED = 2, EMT_MODULAR_SKINNED = 3 };
    // Buffers whose preparation a mesh can track.
    static constexpr u32 MAX_PREPARED_BUFFERS = 32;

    IMesh(const CColladaDatabase& database, const char* id) : IObject(database, id) { setReferenceCount(0); }

    virtual E_MESH_TYPE getType() const = 0;
    virtual void onAnimate(u32 timeMs);
    // A set of E_PREPARE_BUFFER_RESULT bits; by default the buffer is drawn as it is.
    virtual u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver, u32 buffer);
    virtual void releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer);
    virtual void init(video::IVideoDriver* driver, bool initialise);
    // Sets the driver's world transformation; skinned meshes may put their own.
    virtual void setTransform(video::IVideoDriver* driver, const core::matrix4& world);

    // Whether buffer was already prepared this frame (never for an index the
    // set cannot hold).
    bool isBufferPrepared(u32 buffer) const {
        return buffer < MAX_PREPARED_BUFFERS && (m_preparedBuffers & (1u << buffer)) != 0;
    }
    u32 getPreparedBuffers() const { return m_preparedBuffers; }

protected:
    u32 m_preparedBuffers = 0;
};

} // namespace collada
} // namespace quarn
