#pragma once

// Shared by the camera tests: a level (CLevel::m_instance) with its bounds
// and markers as a test sets them, a match with an optional flat or raised
// terrain, a private event bus, and the rig's controller and camera on a
// standalone camera node, run at fixed frame times.

#include "Interface/Camera/CCustomGameCamera.h"
#include "Interface/Camera/CGameCamera.h"
#include "Interface/Camera/CLevelCameraRig.h"
#include "Interface/Camera/CPlayerController.h"
#include "Interface/Camera/IControllerSelection.h"
#include "Interface/Camera/SCameraEvents.h"

#include "Application/Input/EventManager.h"
#include "Application/Input/IEventRecv.h"
#include "Gameplay/Core/Level/CCameraWayPointObject.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Level/CWayPointObject.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Terrain/Terrain.h"
#include "support/TempDataDir.h"

#include "quarn/scene/CCameraSceneNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kvcamera {

// The ids of the events a test's bus delivered, in order.
class CEventRecorder : public IEventRecv {
public:
    void onEvent(const IEvent* event, const EventManager*) override { ids.push_back(event->GetId()); }
    std::vector<quarn::u32> ids;
};

// The selection side as a test sees it: the cursor's mode and the follow
// button as set, every rectangle and tap handed over.
class CRecordingSelection : public IControllerSelection {
public:
    struct STap {
        unsigned int flags;
        quarn::core::position2di point;
    };
    struct SRect {
        quarn::core::rect<int> r;
        bool finished;
    };
    bool IsSelectTargetAreaCursor() const override { return targetArea; }
    bool IsBuildingPlacementCursor() const override { return placement; }
    E_FOLLOW_BUTTON GetFollowButton() const override { return follow; }
    bool HasSelection() const override { return false; }
    void FocusRectangle(const quarn::core::rect<int>& r, bool finished) override { rects.push_back({r, finished}); }
    void ResolveTap(CPlayerController&, const quarn::core::line3df&, const quarn::core::position2di& point,
                    unsigned int flags) override {
        taps.push_back({flags, point});
    }
    bool targetArea = false;
    bool placement = false;
    E_FOLLOW_BUTTON follow = EFB_NONE;
    std::vector<STap> taps;
    std::vector<SRect> rects;
};

class CameraTest : public kvtest::TempDataDirTest {
protected:
    enum { FRAME_MS = 33 };

    void SetUp() override {
        level = CLevel::CreateLevel(nullptr);
        Game::s_game = new Game(nullptr);
        float* b = level->EditLayout().worldBounds;
        b[0] = 0.f;
        b[1] = 0.f;
        b[2] = 6400.f;
        b[3] = 6400.f;
    }
    void TearDown() override {
        rig.reset();
        delete CLevel::m_instance;
        delete Game::s_game;
        Game::s_game = nullptr;
    }

    // A 32 x 32 terrain of 200-unit tiles from (0, 0), every corner at height.
    void buildTerrain(float height = 0.f) {
        std::vector<int> flags(32 * 32, 0);
        std::vector<float> heights(33 * 33, height);
        float bounds[6] = {0.f, 0.f, 0.f, 6400.f, 6400.f, 1000.f};
        ASSERT_EQ(0, Game::s_game->InitTerrain(32, 32, flags.data(), heights.data(), bounds));
    }

    // The rig's controller at the point and its camera; the bus is the test's.
    void makeRig(const quarn::core::vector3df& at = quarn::core::vector3df(3200.f, 3200.f, 0.f)) {
        rig.reset(new CLevelCameraRig(nullptr, &bus));
        rig->CreatePlayerController(0, -1);
        rig->CreateCamera(CLevel::CAMERA_OBJECT, false);
        controller()->SetPosition(at);
        bus.update(0.f);
    }
    CPlayerController* controller() { return rig->GetController(); }
    CGameCamera* camera() { return rig->GetCamera(); }

    // One frame: the bus delivers, then the rig runs (level dt, app time).
    void frame(float dt = FRAME_MS, float appMs = FRAME_MS) {
        bus.update(0.f);
        CLevelCameraRig::SFrame f;
        f.appFrameTimeMs = appMs;
        rig->Update(dt, f);
    }

    CCameraWayPointObject* addCameraWayPoint(int id, quarn::core::vector3df p, int next, int duration, int fov = 0,
                                             int target = -1, const char* text = "") {
        std::unique_ptr<CCameraWayPointObject> w(new CCameraWayPointObject());
        w->m_id = id;
        w->m_position[0] = p.X;
        w->m_position[1] = p.Y;
        w->m_position[2] = p.Z;
        w->m_next = next;
        w->m_duration = duration;
        w->m_cameraValue = fov;
        w->m_target = target;
        w->m_name = text;
        CCameraWayPointObject* raw = w.get();
        level->GetMarkers().AddCameraWayPoint(std::move(w));
        return raw;
    }
    CWayPointObject* addWayPoint(int id, quarn::core::vector3df p, int next) {
        std::unique_ptr<CWayPointObject> w(new CWayPointObject());
        w->m_id = id;
        w->m_position[0] = p.X;
        w->m_position[1] = p.Y;
        w->m_position[2] = p.Z;
        w->m_next = next;
        CWayPointObject* raw = w.get();
        level->GetMarkers().AddWayPoint(std::move(w));
        return raw;
    }

    CLevel* level = nullptr;
    EventManager bus;
    std::unique_ptr<CLevelCameraRig> rig;
};

} // namespace kvcamera
