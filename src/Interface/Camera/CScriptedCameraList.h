#pragma once

#include <memory>
#include <vector>

class CCustomGameCamera;
class RTSStream;

// The level's scripted way-point cameras: the flights a mission starts, the
// id of the one that has the view (-1 none) and the turn time the next aim
// at its target takes (set to 100 ms when the script switches cameras,
// spent by the first aim). The local controller runs them all each frame
// and clears the list once none runs. Owns the cameras. Main thread.
class CScriptedCameraList {
public:
    enum { NO_CAMERA = -1, SWITCH_TRANSITION_MS = 100 };

    CScriptedCameraList();
    ~CScriptedCameraList();

    // Appends the camera (its id is its index; taken) and makes it active
    // when none is, or always with makeActive.
    void Add(std::unique_ptr<CCustomGameCamera> camera, bool makeActive);
    // Switches the active camera; the next aim turns over 100 ms.
    void SetActive(int id);
    void Clear();

    std::vector<std::unique_ptr<CCustomGameCamera>>& Cameras() { return m_cameras; }
    const std::vector<std::unique_ptr<CCustomGameCamera>>& Cameras() const { return m_cameras; }
    size_t Count() const { return m_cameras.size(); }
    int m_activeId = NO_CAMERA;
    int m_transitionMs = 0;
private:
    std::vector<std::unique_ptr<CCustomGameCamera>> m_cameras;
};
