#pragma once

// Walkers over a scene-node tree that several parts of the game share: the
// rendering layer and culling of a whole branch, the camera of a Collada
// scene, and material parameters set from text (mission scripts and the
// debug settings name them). Every walker visits a node before its
// children, in child order. Main thread only.

#include "quarn/core/quarnTypes.h"

namespace quarn {
namespace scene {
class ISceneNode;
}
namespace video {
class CMaterial;
class CTextureManager;
} // namespace video
} // namespace quarn

// The node and all its descendants get the rendering layer.
void SetRenderLayer(quarn::scene::ISceneNode* node, quarn::s32 layer);

// Box culling becomes frustum-box culling on the node and its descendants;
// other culling kinds stay. A null node does nothing.
void ReplaceBoxAutomaticCullingWithFrustrumBox(quarn::scene::ISceneNode* node);

// The first Collada camera node ("daec") of the branch, the node itself
// first; null when there is none.
quarn::scene::ISceneNode* GetColladaCameraFromVisualScene(quarn::scene::ISceneNode* node);

// On every Collada mesh node of the branch (static, skinned and modular
// skinned), each material whose renderer's name contains rendererPattern
// gets the parameter (SetMaterialParam). Textures are looked up in
// textures, which may be null (texture values are then left alone).
void SetNodeMaterialParameter(quarn::scene::ISceneNode* node, const char* rendererPattern, const char* name,
                              const char* value, quarn::video::CTextureManager* textures);

// Sets the material's parameter of that name from text: a float with atof,
// a vector of 2, 3 or 4 floats from up to four numbers separated by spaces
// (missing ones 0), a texture by its registered name. False only when the
// material's renderer has no parameter of that name; a texture that is not
// registered, or a parameter of another type, changes nothing.
bool SetMaterialParam(quarn::video::CMaterial* material, const char* name, const char* value,
                      quarn::video::CTextureManager* textures);
