#pragma once

#include "quarn/core/ICursorControl.h"
#include "quarn/core/dimension2d.h"

namespace quarn {

// The device's cursor control: a stored position and its conversions against
// the window size the device was created with. Count starts at 1.
class CCursorControl : public gui::ICursorControl {
public:
    explicit CCursorControl(const core::dimension2d<u32>& windowSize);

    void setVisible(bool visible) override { m_isVisible = visible; }
    bool isVisible() const override { return m_isVisible; }

    void setPosition(const core::position2d<f32>& position) override;
    void setPosition(f32 x, f32 y) override;
    void setPosition(const core::position2d<s32>& position) override;
    void setPosition(s32 x, s32 y) override;

    const core::position2d<s32>& getPosition() override { return m_cursorPos; }
    core::position2d<f32> getRelativePosition() override;

    // A rectangle whose width or height is zero or odd grows by one pixel on
    // that axis, at its lower-right corner.
    void setReferenceRect(core::rect<s32>* rect = 0) override;

    const core::rect<s32>& getReferenceRect() const { return m_referenceRect; }
    bool isReferenceRectUsed() const { return m_useReferenceRect; }

private:
    core::dimension2d<u32> m_windowSize;
    core::position2d<s32> m_cursorPos;
    core::rect<s32> m_referenceRect;
    bool m_isVisible;
    bool m_useReferenceRect;
};

} // namespace quarn
