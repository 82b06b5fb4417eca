#pragma once

// A cursor control whose relative position a test sets directly; it
// remembers the last relative position the code under test set.

#include "quarn/core/ICursorControl.h"

#include <vector>

namespace quarn {
namespace scene {
namespace test {

class CTestCursorControl : public gui::ICursorControl {
public:
    void setVisible(bool) override {}
    bool isVisible() const override { return false; }
    void setPosition(const core::position2d<f32>& position) override { setPosition(position.X, position.Y); }
    void setPosition(f32 x, f32 y) override {
        relative = core::position2d<f32>(x, y);
        placed.push_back(relative);
    }
    void setPosition(const core::position2d<s32>&) override {}
    void setPosition(s32, s32) override {}
    const core::position2d<s32>& getPosition() override { return m_pixels; }
    core::position2d<f32> getRelativePosition() override { return relative; }
    void setReferenceRect(core::rect<s32>*) override {}

    core::position2d<f32> relative = core::position2d<f32>(0.5f, 0.5f);
    // Every relative position set through the control, in order.
    std::vector<core::position2d<f32>> placed;

private:
    core::position2d<s32> m_pixels;
};

} // namespace test
} // namespace scene
} // namespace quarn
