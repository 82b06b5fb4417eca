#pragma once

#include "Interface/Controls/CMinimapImage.h"
#include "Interface/Controls/CMinimapView.h"
#include "Interface/Widgets/CButton.h"

#include "quarn/core/vector3d.h"

#include <functional>

class CSpriteInstance;
class EventManager;

// The minimap's touch area in the HUD's top-right corner: a press or a drag
// that started on it raises the minimap touch (13) with the offset from
// the local controller to the world point under the finger (extrapolated
// when the finger leaves the minimap), which the controller jumps by; the
// release raises 14. While slid out it raises nothing and its touch area is
// empty. Update runs the slide and, in games that allow pings, the ping
// clock of a finger held still on it. Touch priority 4. Main thread.
class CButtonMinimap : public CButton {
public:
    enum { PRIORITY = 4 };
    // False without a local controller; otherwise its position.
    typedef std::function<bool(quarn::core::vector3df&)> ControllerPosition;

    // bus null: the program's. Registered at once.
    explicit CButtonMinimap(const SMinimapLayout& layout, EventManager* bus = nullptr);
    ~CButtonMinimap() override;

    // The square near the screen's top-right corner (160 pixels on large
    // screens, 80 otherwise), clear of the HUD's right-edge buttons, over the terrain's world bounds (min x, min
    // y, min z, max x, max y, max z) and its size in tiles.
    static SMinimapLayout LayoutFor(const float* bounds, int tilesWide, int tilesHigh, int screenWidth,
                                    int screenHeight);

    void SetControllerPosition(ControllerPosition position) { m_controller = std::move(position); }
    // Pings allowed (a multiplayer game of more than two players) and what
    // sends one (at the controller's position, which the press moved).
    void SetPings(bool allowed, std::function<void()> send) {
        m_pingsAllowed = allowed;
        m_sendPing = std::move(send);
    }

    void RaisePressEvent() override;
    void RaiseMoveEvent() override;
    void RaiseReleaseEvent() override;
    // One frame: the button, the slide and the ping clock.
    void Update(int frameMs);
    // The toggle's press: slides the minimap out or back in.
    void ToggleSlide();
    // The frame's minimap from the running match (level may be null): the
    // picture built and drawn at the HUD's alpha, with the outline of the
    // camera's four ground corners (world units; null: none).
    void DrawUnitsAndRect(quarn::video::IVideoDriver* driver, int alpha, const Game& game, const CLevel* level,
                          const quarn::core::vector3df* cameraCorners);

    // One ping's animation at the minimap pixel of its world position;
    // nothing while the minimap is slid out (or sliding out).
    void RenderMinimapPing(const quarn::core::vector3df& position, const CSpriteInstance* ping) const;

    const SMinimapLayout& Layout() const { return m_layout; }
    CMinimapImage& Image() { return m_image; }
    const CMinimapSlide& Slide() const { return m_slide; }
    const CMinimapView& View() const { return m_view; }

private:
    EventManager* bus() const;
    // Raises the touch for the finger at the pixel when the touch began on the minimap.
    void raiseTouchAt(int px, int py);
    void applyTouchArea();

    SMinimapLayout m_layout;
    EventManager* m_bus;
    ControllerPosition m_controller;
    CMinimapImage m_image;
    CMinimapSlide m_slide;
    CMinimapView m_view;
    CMinimapPingClock m_pingClock;
    bool m_pingsAllowed = false;
    std::function<void()> m_sendPing;
};
