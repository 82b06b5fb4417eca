#pragma once

#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/SViewFrustum.h"

#include <vector>

// The permanent node under the scene root that everything of a level hangs
// from (terrain, fog, objects, effects). It draws nothing and is never
// culled; each time it registers it copies the active camera's frustum into
// its one-element list and makes that list the game scene manager's, so
// every node below it is culled against this frame's view. Without an
// active camera the list keeps the last frustum it copied (a default one
// before the first), and its children register as before.
class CGlobalRootSceneNode : public quarn::scene::CEmptySceneNode {
public:
    static const char* const Name; // "GlobalRoot"

    explicit CGlobalRootSceneNode(quarn::s32 id);

    // Always true: the children are walked.
    bool onRegisterSceneNode() override;

    // One element, never resized (the manager keeps a pointer to it).
    const std::vector<quarn::scene::SViewFrustum>& GetFrustums() const { return m_frustums; }

private:
    std::vector<quarn::scene::SViewFrustum> m_frustums;
};
