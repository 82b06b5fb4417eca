#pragma once

#include "quarn/scene/CMeshBuffer.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace video {
class IVideoDriver;
}
namespace collada {

// Three unit squares centred on the origin, one in each coordinate plane,
// each twice with opposite normals: 24 vertices (position, texture
// coordinates (0,0) (0,1) (1,1) (1,0) per square, normal, white) and 36
// 16-bit indices, square q as (4q, 4q+1, 4q+2) and (4q, 4q+2, 4q+3). Null
// without a driver.
boost::intrusive_ptr<scene::CMeshBuffer> createCrossedQuadsMesh(video::IVideoDriver* driver);

} // namespace collada
} // namespace quarn
