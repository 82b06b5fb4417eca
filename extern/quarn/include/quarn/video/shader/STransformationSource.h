#pragma once

#include "quarn/core/CMatrix4.h"

namespace quarn {
namespace video {

// Where an object's absolute transformation comes from: a matrix of its own,
// or (external) a matrix that belongs to an owner such as a scene node, which
// keeps the pointer up to date. Null while an owner has not set it yet.
struct STransformationSource {
    core::matrix4* matrix = 0;
    bool external = false;
};

} // namespace video
} // namespace quarn
