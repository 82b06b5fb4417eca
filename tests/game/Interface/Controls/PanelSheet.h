#pragma once

#include "Interface/CSprite.h"

#include "writers/SpriteSheet.h"

#include <cstdint>
#include <vector>

// A small "rts_interface.bsprite" with the frames of the match's touch
// panels, on plain boxes without a picture.
namespace panelsheet {

enum { SLOT_SIZE = 50, PANEL_OFFSET = -100 };
// The cooldown clock's bar (frame 333, its second module), placed from a
// button's centre.
enum { CLOCK_W = 40, CLOCK_H = 6, CLOCK_DX = -20, CLOCK_DY = 12 };

// Frames 3 to 10: the command slots (normal, pressed) in a column at the
// right edge, 55 pixels apart from 250 above the bottom; frame 1 the
// panel, its second-to-last module at PANEL_OFFSET; the group toggle (12,
// 13, 15, 16) 120 above the bottom at the left edge and the group buttons
// (17 to 22) in a row 60 above it; frame 333 the cooldown clock's bar. Animations 16 and 17 (the group panel
// closing and opening) last two ticks.
inline kvwriters::SSpriteSheet panelSheet() {
    kvwriters::SSpriteSheet s;
    s.modules = {{0, 0, 0, 0, 0, SLOT_SIZE, SLOT_SIZE}, {CSprite::MODULE_ANCHOR, 0, 0, 0, 0, 0, 0},
                 {0, 0, 0, 0, 0, CLOCK_W, CLOCK_H}};
    std::vector<std::vector<kvwriters::SSpriteSheet::SFModule>> frames(400);
    for (int k = 0; k < 4; ++k)
        for (int f : {3 + k, 7 + k})
            frames[size_t(f)] = {{0, 0, int16_t(-60), int16_t(-250 + 55 * k)}, {1, 0, 1, 1}};
    frames[1] = {{0, 0, -60, -250}, {0, 0, PANEL_OFFSET, -250}, {1, 0, 1, 1}};
    for (int g = 0; g < 3; ++g)
        for (int f : {17 + g, 20 + g})
            frames[size_t(f)] = {{0, 0, int16_t(10 + 60 * g), -60}, {1, 0, -1, 1}};
    frames[333] = {{1, 0, 0, 0}, {2, 0, CLOCK_DX, CLOCK_DY}};
    for (int f : {12, 13, 15, 16})
        frames[size_t(f)] = {{0, 0, 10, -120}, {1, 0, -1, 1}};
    for (const auto& frame : frames) {
        s.frames.push_back({uint8_t(frame.size()), uint16_t(s.fmodules.size()), 0});
        s.fmodules.insert(s.fmodules.end(), frame.begin(), frame.end());
    }
    for (int a = 0; a < 18; ++a) {
        s.anims.push_back({1, uint16_t(s.aframes.size())});
        s.aframes.push_back({11, 2, 0, 0, 0});
    }
    return s;
}

} // namespace panelsheet
