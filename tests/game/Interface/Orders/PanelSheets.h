#pragma once

// Small sheets for the command panel's drawing, laid out in the screen
// pixels of a 1024 x 600 screen: the interface sheet's panel frames
// anchored at the top-left corner (so their boxes are screen positions),
// the frames painted at a point around that point, and a unit-icon sheet
// of 40-pixel squares around their centre. Every fill names its frame by
// its colour (PanelColour, IconColour), so a recorded rectangle tells
// which frame of which sheet it belongs to.
#include "writers/SpriteSheet.h"

#include <cstdint>
#include <vector>

namespace panelsheets {

using kvwriters::SSpriteSheet;

inline uint32_t PanelColour(int frame) { return 0xFF010000u | uint32_t(frame); }
inline uint32_t IconColour(int frame) { return 0xFF020000u | uint32_t(frame); }

// Item button i's box, the queue's slot i, the info tab's text column.
const int ITEM_X = 20, ITEM_STEP = 250, ITEM_Y = 60, ITEM_W = 200, ITEM_H = 300;
const int SLOT_X = 300, SLOT_STEP = 80, SLOT_Y = 450, SLOT_SIDE = 64;
const int ICON_SIDE = 40, FRAME_COUNT = 448;
const int TRAIT_DX = 5, TRAIT_DY = 7;

class CSheet {
public:
    explicit CSheet(int frames) : m_frames(size_t(frames)) {}
    void fill(int frame, uint32_t colour, int x, int y, int w, int h) {
        m_frames[size_t(frame)].push_back({module(colour, w, h), 0, int16_t(x), int16_t(y)});
    }
    void marker(int frame, int x, int y) { fill(frame, 0, x, y, 1, 1); }
    void anchorTopLeft(int frame) {
        if (m_anchor < 0) {
            m_anchor = int(m_sheet.modules.size());
            m_sheet.modules.push_back({253, 0, 0, 0, 0, 0, 0});
        }
        m_frames[size_t(frame)].push_back({uint16_t(m_anchor), 0, -1, -1});
    }
    // A frame at its screen place.
    void box(int frame, int x, int y, int w, int h) {
        m_frames[size_t(frame)].clear();
        fill(frame, PanelColour(frame), x, y, w, h);
        anchorTopLeft(frame);
    }
    void clear(int frame) { m_frames[size_t(frame)].clear(); }
    SSpriteSheet take() {
        for (const auto& frame : m_frames) {
            m_sheet.frames.push_back({uint8_t(frame.size()), uint16_t(m_sheet.fmodules.size()), 0});
            m_sheet.fmodules.insert(m_sheet.fmodules.end(), frame.begin(), frame.end());
        }
        m_sheet.imageCount = 1;
        return m_sheet;
    }

private:
    uint16_t module(uint32_t colour, int w, int h) {
        m_sheet.modules.push_back({254, 0, colour, 0, 0, int16_t(w), int16_t(h)});
        return uint16_t(m_sheet.modules.size() - 1);
    }
    SSpriteSheet m_sheet;
    std::vector<std::vector<SSpriteSheet::SFModule>> m_frames;
    int m_anchor = -1;
};

inline SSpriteSheet PanelSheet() {
    CSheet s(FRAME_COUNT);
    // Frames no test looks at: a dot at the point they are painted from.
    for (int f = 0; f < FRAME_COUNT; ++f)
        s.fill(f, PanelColour(f), 0, 0, 2, 2);
    s.box(40, 10, 10, 1000, 580);
    s.box(45, 10, 10, 1000, 580);
    s.box(41, 20, 0, 100, 20);
    s.box(43, 20, 0, 100, 20);
    s.box(42, 130, 0, 100, 20);
    s.box(44, 130, 0, 100, 20);
    s.box(38, 960, 20, 20, 20);
    s.box(36, 960, 20, 20, 20);
    for (int i = 0; i < 4; ++i) {
        const int x = ITEM_X + ITEM_STEP * i;
        for (int f : {46 + i, 50 + i, 54 + i}) {
            s.clear(f);
            s.fill(f, PanelColour(f), x, ITEM_Y, ITEM_W, ITEM_H);
            // The caption's line.
            s.marker(f, x + ITEM_W / 2, ITEM_Y + 270);
            s.anchorTopLeft(f);
        }
        s.box(345 + i, x + ITEM_W - 30, ITEM_Y, 30, 30);
        s.box(349 + i, x + ITEM_W - 30, ITEM_Y, 30, 30);
    }
    // Cost rows: minerals, energy (and supply) boxes below an item's centre.
    for (int f = 338; f <= 341; ++f) {
        s.clear(f);
        for (int k = 0; k < (f == 338 || f == 340 ? 3 : 2); ++k)
            s.fill(f, PanelColour(f), -90 + 60 * k, 60, 14, 14);
    }
    s.clear(337);
    s.marker(337, 0, 0);
    for (const auto& c : {std::pair<int, int>{-90, -140}, {-90, 40}, {90, 40}, {90, -140}})
        s.marker(337, c.first, c.second);
    // Trait badges (frames 120 to 122 and 130 to 132, each a normal, held
    // and unavailable look), offset from their point.
    for (int f : {120, 121, 122, 130, 131, 132}) {
        s.clear(f);
        s.fill(f, PanelColour(f), TRAIT_DX, TRAIT_DY, 10, 10);
    }
    s.clear(333);
    s.marker(333, 0, 0);
    s.fill(333, 0, -28, 22, 56, 8);
    for (int i = 0; i < 5; ++i)
        for (int f : {68 + i, 325 + i, 58 + i, 63 + i})
            s.box(f, SLOT_X + SLOT_STEP * i, SLOT_Y, SLOT_SIDE, SLOT_SIDE);
    // Confirm and cancel around the point they stand at.
    for (int f = 106; f <= 109; ++f) {
        s.clear(f);
        s.fill(f, PanelColour(f), -50, -25, 100, 50);
    }
    s.box(357, 20, 540, 80, 40);
    s.box(358, 20, 540, 80, 40);
    // The info tab's head: its text column from x 320 to 780 (frame-modules
    // 1 and 2) and the icon's area (3); the body below it, the knob's way
    // from y 160 to 440 (its frame-modules 2 and 3).
    s.clear(353);
    s.fill(353, PanelColour(353), 200, 60, 600, 2);
    s.marker(353, 320, 80);
    s.marker(353, 780, 80);
    s.fill(353, 0, 210, 70, 100, 70);
    s.anchorTopLeft(353);
    s.clear(354);
    s.fill(354, PanelColour(354), 200, 150, 600, 2);
    s.fill(354, PanelColour(354), 200, 448, 600, 2);
    s.marker(354, 785, 160);
    s.marker(354, 785, 440);
    s.anchorTopLeft(354);
    return s.take();
}

inline SSpriteSheet IconSheet() {
    CSheet s(12);
    for (int f = 0; f < 12; ++f)
        s.fill(f, IconColour(f), -ICON_SIDE / 2, -ICON_SIDE / 2, ICON_SIDE, ICON_SIDE);
    return s.take();
}

} // namespace panelsheets
