#pragma once

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace video {

class IVideoDriver;

// What the renderer manager needs of the layer that reads effect files (the
// binary Collada databases): a named effect of a file built into a renderer
// through the manager's creation protocol. Technique maps name such effects
// by "file#name".
class IMaterialEffectFactory {
public:
    // False when the file cannot be opened as an effect database. Otherwise
    // true, with the registered renderer's id in id, or 0xFFFF when the file
    // has no buildable effect of that name.
    virtual bool constructEffect(IVideoDriver* driver, const char* file, const char* effectName, u16& id) = 0;

protected:
    ~IMaterialEffectFactory() {}
};

} // namespace video
} // namespace quarn
