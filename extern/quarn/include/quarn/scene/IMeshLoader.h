#pragma once

#include "quarn/core/IReferenceCounted.h"
#include "quarn/scene/IAnimatedMesh.h"

#include <boost/intrusive_ptr.hpp>

namespace quarn {
namespace io {
class IReadFile;
}
namespace scene {

// Makes meshes from files of the formats it knows.
class IMeshLoader : public IReferenceCounted {
public:
    // name is lower-cased by the caller; true when this loader reads it.
    virtual bool isALoadableFileExtension(const char* name) const = 0;
    // The file is at position 0; null when it cannot be read.
    virtual boost::intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) = 0;
};

} // namespace scene
} // namespace quarn
