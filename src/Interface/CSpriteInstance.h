#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/core/rect.h"

class CSprite;

// Plays the animations of one sprite sheet at a position: the current
// animation, anim-frame and tick advance one tick per Update, loop or hold
// at the end, optionally move the position by the anim-frames' offsets, and
// paint the current anim-frame. Resolves screen anchors: a frame whose last
// frame-module is an anchor marker sits at the screen's left, centre or
// right (and top, middle or bottom) by the sign of that marker's offsets.
// Does not own its sprite and must not outlive it. Main thread only.
class CSpriteInstance {
public:
    // Player bits above the paint flags.
    enum {
        FLAG_LOOP = 0x10000,
        FLAG_FOLLOW_OFFSETS = 0x20000,
        FLAG_FROZEN = 0x40000,
        FLAG_FROZEN_TOO = 0x80000,
    };

    CSpriteInstance();
    CSpriteInstance(quarn::s32 x, quarn::s32 y, CSprite* sprite);
    void InitInstance(quarn::s32 x, quarn::s32 y, CSprite* sprite);

    // Selects and rewinds when the animation differs or force is set.
    void SetAnim(quarn::s32 animation, bool force);
    // Unless frozen: keeps the previous position and advances one tick.
    void Update();
    // One tick, unless a non-looping animation has ended.
    void UpdateAnim();
    // One tick, unconditionally.
    void UpdateSpriteAnim();
    bool IsAnimEnded() const;
    // The frame the current anim-frame shows, or -1.
    quarn::s32 GetCurrentFrameAnim() const;
    // Moves the position by the change of the current anim-frame's offset.
    void ApplyAnimOff();

    // For an anchored frame: its screen origin (true); else false and
    // nothing written.
    bool ComputeFrameXY(quarn::s32 frame, quarn::s32& x, quarn::s32& y) const;
    bool GetFrameRect(quarn::core::rect<quarn::s16>& rect, quarn::s32 frame, quarn::u32 flags) const;
    bool GetRectFModuleRect(quarn::core::rect<quarn::s16>& rect, quarn::s32 frame, quarn::s32 fmodule,
                            quarn::u32 flags) const;
    bool GetRectFModuleX(quarn::s32& x, quarn::s32 frame, quarn::s32 fmodule, quarn::u32 flags) const;
    bool GetRectFModuleY(quarn::s32& y, quarn::s32 frame, quarn::s32 fmodule, quarn::u32 flags) const;
    // Paints an anchored frame at its anchor moved by (dx, dy); false and
    // nothing painted for a frame without an anchor.
    bool PaintFrame(quarn::s32 frame, quarn::u32 flags, quarn::s32 alpha, quarn::s32 dx, quarn::s32 dy) const;
    void PaintAnimOnScreen(quarn::s32 x, quarn::s32 y, quarn::s32 alpha) const;
    // At the anchor of the current frame when it has one, else at (x, y).
    void PaintAnim(quarn::s32 alpha) const;
    void Paint() const { PaintAnim(255); }

    quarn::s32 m_x;
    quarn::s32 m_y;
    quarn::s32 m_prevX;
    quarn::s32 m_prevY;
    quarn::s32 m_offsetX;
    quarn::s32 m_offsetY;
    quarn::u32 m_flags;
    CSprite* m_sprite;
    // In static mode (negative tick): the module to show, or negative.
    quarn::s16 m_anim;
    // In static mode: the frame to show, or negative.
    quarn::s16 m_aframe;
    quarn::s16 m_lastAFrame;
    quarn::s16 m_tick;

private:
    // The frame-module that anchors the frame, or -1.
    quarn::s32 anchorFModule(quarn::s32 frame) const;
};
