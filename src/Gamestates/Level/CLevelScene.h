#pragma once

#include <string>

class CCustomSkyBoxSceneNode;
class CLevel;

namespace quarn {
namespace scene {
class ISceneNode;
}
namespace video {
class IVideoDriver;
}
} // namespace quarn

// The level's own scenery in the frame's scene: the sky box its level file
// names. Built the first time a frame of the level draws, again when the
// frame is given another level (or the same level's sky changes), and
// shown under the global root only while a frame that owns it draws (Sync
// to Hide), as the entities' models are, so that two frames of the same
// level never draw it twice. A level without a sky record has none. The
// ground's nodes stand beside the sky here when they are built. Main thread.
class CLevelScene {
public:
    CLevelScene() = default;
    CLevelScene(const CLevelScene&) = delete;
    CLevelScene& operator=(const CLevelScene&) = delete;
    ~CLevelScene();

    // Builds what the level's layout names (when it changed) and shows it
    // under parent. Nothing without a parent or a driver.
    void Sync(const CLevel& level, quarn::scene::ISceneNode* parent, quarn::video::IVideoDriver* driver);
    // Hides the scenery until the next Sync.
    void Hide();
    // Takes the scenery out of the scene.
    void Detach();
    // Lets everything go.
    void Clear();

    // Null until a level with a sky record was synced.
    CCustomSkyBoxSceneNode* GetSky() const { return m_sky; }

private:
    bool sameLevel(const CLevel& level) const;

    CCustomSkyBoxSceneNode* m_sky = nullptr;
    // What the scenery was built from.
    const CLevel* m_level = nullptr;
    std::string m_skyFile;
    int m_skyNode = 0;
};
