#pragma once

namespace quarn {
namespace video {

class CTextureManager;
class IVideoDriver;

// What a driver does with the texture manager it owns. The manager lives in
// the texture library, above the driver's: that library installs these
// before main (null until then: a driver then runs without a manager of its
// own).
struct STextureManagerHooks {
    // A manager for driver, counted 1 (the driver's).
    CTextureManager* (*create)(IVideoDriver* driver);
    // Destroys the driver objects of the manager's bound textures.
    void (*clearDriverSpecificResources)(CTextureManager* manager);
    // Empties the placeholder slots and removes what only the manager holds.
    void (*removeUnused)(CTextureManager* manager);
    // Drops the driver's reference.
    void (*release)(CTextureManager* manager);
};

// The hooks installed now (null: none); set answers the previous ones.
const STextureManagerHooks* setTextureManagerHooks(const STextureManagerHooks* hooks);
const STextureManagerHooks* getTextureManagerHooks();

} // namespace video
} // namespace quarn
