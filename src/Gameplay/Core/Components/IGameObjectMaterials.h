#pragma once

#include "quarn/core/SColor.h"

// The materials of a game object's mesh nodes, as the presentation holds
// them: set 0 the meshes' own materials (collected once, the "shadow" node
// itself left out, nodes below it kept), further sets added from a
// material of a Collada file. For every mesh buffer and set it keeps the
// technique and colour to go back to and the ids of the "transparent",
// "additive" and "opaque" techniques and of the colour parameter (none
// when the material lacks them).
class IGameObjectMaterials {
public:
    virtual ~IGameObjectMaterials() {}

    // Adds a set from the file's material, at the render layer; with clone,
    // one copy per texture and blend state carrying the buffer's texture.
    // False when the file or the material cannot be loaded.
    virtual bool AddMaterialSet(const char* file, const char* material, int layer, bool clone) = 0;
    // Gives every node the set's materials and render layer.
    virtual void SwitchToSet(int set) = 0;
    // Overlays the colour on the set's materials with their transparent
    // (additive) technique where blended or forced, else their opaque one;
    // a material without the colour parameter keeps its own technique
    // unless blended. Every node goes to the render layer.
    virtual void EnableTransparency(int set, quarn::video::SColor colour, int layer, bool forceBlend, bool additive) = 0;
    // Puts back the saved technique and colour and the set's render layers.
    virtual void DisableTransparency(int set) = 0;
};
