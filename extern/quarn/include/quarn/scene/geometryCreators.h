#pragma once

#include "quarn/core/SColor.h"
#include "quarn/core/dimension2d.h"
#include "quarn/core/quarnTypes.h"
#include "quarn/scene/CMesh.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class IVideoDriver;
}

namespace scene {

// Simple shapes as new meshes of 16-bit indexed triangles, one buffer each
// (the arrow has two), without materials (the hill plane takes the one it
// is given). y is up; every triangle's front side, (p1 - p0) x (p2 - p0),
// faces out of the shape (up for the plane and the hill plane).
//
// attributeMask: the E_VERTEX_ATTRIBUTE bits laid out interleaved in one
// client-memory buffer with their default types; Position, TexCoord0,
// Normal and Color0 are written, other attributes are left zero.
// Tessellations and tile counts below 1 count as 1. A shape whose vertices
// would not fit 16-bit indices (more than 65,536) is refused with a log line
// and comes back null.

boost::intrusive_ptr<CMesh> createPlaneMesh(u32 attributeMask, video::IVideoDriver* driver, f32 size,
                                            const video::SColor& color);
// Segments and rings below 2 count as 2; more than 32,767 quads are cut
// down to fit, on the larger of the two counts (on both when the smaller
// alone would have to drop below 2).
boost::intrusive_ptr<CMesh> createSphereMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius,
                                             u32 segments, u32 rings);
boost::intrusive_ptr<CMesh> createCubeMesh(u32 attributeMask, video::IVideoDriver* driver, f32 size);
// Base circle on y = 0, apex at (oblique, length, 0).
boost::intrusive_ptr<CMesh> createConeMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius, f32 length,
                                           u32 tessellation, const video::SColor& topColor,
                                           const video::SColor& bottomColor, f32 oblique);
// Bottom on y = 0, top at y = length shifted by oblique in x; the top cap only
// when closeTop.
boost::intrusive_ptr<CMesh> createCylinderMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius,
                                               f32 length, u32 tessellation, const video::SColor& color, bool closeTop,
                                               f32 oblique);
// An open cylinder of cylinderHeight with a cone on top up to height; the
// box covers both.
boost::intrusive_ptr<CMesh> createArrowMesh(u32 attributeMask, video::IVideoDriver* driver, u32 cylinderTessellation,
                                            u32 coneTessellation, f32 height, f32 cylinderHeight, f32 cylinderRadius,
                                            f32 coneRadius, video::SColor shaftColor, video::SColor headColor);
// A grid of tileCount tiles centred on the origin, displaced by
// sin(x) x cos(z) hills of hillHeight (hill counts below 0.01 count as 1),
// its texture repeated textureRepeat times. Its normals, when asked for,
// are those of the triangles taken the other way round (downward for a
// flat plane).
boost::intrusive_ptr<CMesh> createHillPlaneMesh(u32 attributeMask, video::IVideoDriver* driver,
                                                const core::dimension2d<f32>& tileSize,
                                                const core::dimension2d<u32>& tileCount,
                                                const boost::intrusive_ptr<video::CMaterial>& material,
                                                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map,
                                                f32 hillHeight, const core::dimension2d<f32>& hillCount,
                                                const core::dimension2d<f32>& textureRepeat);

} // namespace scene
} // namespace quarn
