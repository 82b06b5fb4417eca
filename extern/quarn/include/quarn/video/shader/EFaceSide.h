#pragma once

namespace quarn {
namespace video {

// The faces that culling removes.
enum E_FACE_SIDE {
    EFS_BACK = 0,
    EFS_FRONT,
    EFS_FRONT_AND_BACK,
    EFS_COUNT
};

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_FACE_SIDE*);

} // namespace video
} // namespace quarn
