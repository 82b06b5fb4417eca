/*
 * Stores cameras in insertion order and tracks the active one by id.
 */
#include "Interface/Camera/CScriptedCameraList.h"

#include "Interface/Camera/CCustomGameCamera.h"

CScriptedCameraList::CScriptedCameraList() {}
// Defined here because unique_ptr needs the complete camera type to delete it.
CScriptedCameraList::~CScriptedCameraList() {}

void CScriptedCameraList::Add(std::unique_ptr<CCustomGameCamera> camera, bool makeActive) {
    if (!camera)
        return;
    // Read before the move below leaves the pointer null.
    const int id = camera->GetId();
    m_cameras.push_back(std::move(camera));
    if (makeActive || m_activeId == NO_CAMERA)
        m_activeId = id;
}

void CScriptedCameraList::SetActive(int id) {
    m_activeId = id;
    m_transitionMs = SWITCH_TRANSITION_MS;
}

// Leaves m_transitionMs as it was.
void CScriptedCameraList::Clear() {
    m_cameras.clear();
    m_activeId = NO_CAMERA;
}
