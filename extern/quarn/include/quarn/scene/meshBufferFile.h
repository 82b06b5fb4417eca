#pragma once

#include "quarn/core/aabbox3d.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector3d.h"
#include "quarn/scene/CMeshBuffer.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/CVertexStreams.h"

#include <boost/intrusive_ptr.hpp>

// Mesh buffers as compact binary records: one byte (the mesh buffer's flag),
// a vertex-stream block (stream headers, dequantisation pairs, vertex count,
// interleaved vertices) and a primitive-stream block (six 32-bit fields and
// the indices). With swap set every value wider than a byte is stored
// most-significant byte first; otherwise in this processor's order.
namespace quarn {
namespace video {
class IVideoDriver;
}

namespace io {

class IReadFile;
class IWriteFile;

// Writes one record; 24 (the bytes of the primitive block before its
// indices), or 0 when a stream has no client data to write. Out-values: the
// bytes of the record before its vertex data, and 24.
u32 save(const boost::intrusive_ptr<const scene::CMeshBuffer>& meshBuffer, IWriteFile* file, bool swap,
         u32* vertexDataOffset = 0, u32* indexDataOffset = 0);
// Writes a vertex-stream block; the bytes before its vertex data, 0 when a
// stream has no client data or the first is not the position.
u32 save(const video::CVertexStreams& streams, IWriteFile* file, bool swap);
// Writes a primitive-stream block; 24.
u32 save(const video::CPrimitiveStream& primitives, IWriteFile* file, bool swap);
// Bytes of one interleaved vertex as save lays them out.
u32 getVertexStreamsStride(const video::CVertexStreams& streams);

// Reads a record into a new mesh buffer whose buffers the driver makes (the
// caller holds the one reference); null, logged, when the record is
// malformed or runs past the file.
boost::intrusive_ptr<scene::CMeshBuffer> loadMB(IReadFile* file, bool swap, video::IVideoDriver* driver);
boost::intrusive_ptr<video::CVertexStreams> loadVS(IReadFile* file, bool swap, video::IVideoDriver* driver);
// False, logged, when the block is malformed; primitives is then untouched.
bool loadPS(IReadFile* file, bool swap, video::IVideoDriver* driver, video::CPrimitiveStream& primitives);

core::vector3df byteswap(const core::vector3df& v);
core::aabbox3df byteswap(const core::aabbox3df& box);

} // namespace io
} // namespace quarn
