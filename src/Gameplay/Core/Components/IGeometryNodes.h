#pragma once

#include "Gameplay/Core/Components/IGameObjectNode.h"

#include "quarn/core/SColor.h"
#include "quarn/core/vector2d.h"
#include "quarn/core/vector3d.h"

// The procedural scene nodes a level object can have for its body: a box,
// a plane and a cylinder, drawn by the presentation and set up by the
// geometry components from their records. Face types and counts are passed
// as the records hold them; the nodes clamp what they must.

class IBoxNode : public IGameObjectNode {
public:
    virtual void Init() = 0;
    virtual void ChangeSize(const quarn::core::vector3df& size) = 0;
    // Faces 0 to 5.
    virtual void SetFaceType(int face, int type) = 0;
    virtual void ChangeFaceColor(int face, quarn::video::SColor colour) = 0;
};

class IPlaneNode : public IGameObjectNode {
public:
    virtual void Init() = 0;
    virtual void ChangeSize(const quarn::core::vector2df& size) = 0;
    virtual void ChangeColor(quarn::video::SColor colour) = 0;
    virtual void SetFaceType(int type) = 0;
};

class ICylinderNode : public IGameObjectNode {
public:
    virtual void Init() = 0;
    virtual void ChangeTopColor(quarn::video::SColor colour) = 0;
    virtual void ChangeBottomColor(quarn::video::SColor colour) = 0;
    virtual void ChangeEvenFacesColor(quarn::video::SColor colour) = 0;
    virtual void ChangeOddFacesColor(quarn::video::SColor colour) = 0;
    virtual void SetTopFaceType(int type) = 0;
    virtual void SetBottomFaceType(int type) = 0;
    virtual void SetSectorsFaceType(int type) = 0;
    // Whether the caps are drawn.
    virtual void EnableClosed(bool closed) = 0;
    // Rebuilds the mesh; the number drawn is clamped to it.
    virtual void ChangeNoSectors(int sectors) = 0;
    // Clamped to 0 .. the number of sectors.
    virtual void SetNoSectorsEnabled(int sectors) = 0;
    virtual void ChangeRadius(float radius) = 0;
    virtual void ChangeHeight(float height) = 0;
};
