#pragma once

namespace quarn {
namespace video {

class IVideoDriver;

// What a driver asks of the 2D driver of its device. The 2D library sits
// above the driver's and installs these before main (null until then: a
// program without it has no 2D driver to ask).
struct S2DDriverHooks {
    // Lets go of the textures the 2D driver of driver's device holds for its
    // last draws; nothing when the device has no 2D driver.
    void (*freeTextures)(IVideoDriver* driver);
};

// The hooks installed now (null: none); set answers the previous ones.
const S2DDriverHooks* set2DDriverHooks(const S2DDriverHooks* hooks);
const S2DDriverHooks* get2DDriverHooks();

} // namespace video
} // namespace quarn
