#pragma once

#include "Quarn/SceneNodes/CBeamSceneNode.h"

// A beam between two points whose texture is a sheet of animation frames,
// columns by rows, flipped at random while it lasts. Its material is the
// "transparent" material of "transparency_material.bdae" in its additive
// technique, or the built-in textured blend without that file. The frame
// clock is the time the scene manager passes to onAnimate, and the random
// flips draw from the engine's presentation generator, never the match's:
// a beam on screen changes nothing the match computes.
class CLaserSceneNode : public CBeamSceneNode {
public:
    static const char* const MaterialFile;  // "transparency_material.bdae"
    static const char* const MaterialName;  // "transparent"
    static const char* const Technique;     // "additive_1"

    // A non-null parent takes the node as a child. The driver builds the
    // material and buffers; without one the node draws nothing.
    CLaserSceneNode(quarn::scene::ISceneNode* parent, quarn::video::IVideoDriver* driver);

    // Also restarts the animation clock.
    void initNode(const boost::intrusive_ptr<quarn::video::ITexture>& texture, int halfWidth, int second) override;
    // Columns and rows below 1 count as 1. The third and fifth values are
    // not used. A period of 0 keeps the first frame.
    void InitTexAnim(quarn::u16 columns, quarn::u16 rows, quarn::u16 third, quarn::u32 periodMs, int fifth);
    // The current frame's cell into vertices 0 to 7.
    void FillCurrentUV(SVertex* vertices) const;

    // The clock grows by timeMs; once it holds two periods or more the frame
    // jumps by a random step and the whole periods leave the clock.
    void onAnimate(quarn::u32 timeMs) override;

    quarn::u8 getCurrentFrame() const { return m_currentFrame; }
    quarn::u16 getFrameCount() const { return m_frameCount; }
    quarn::u32 getClock() const { return m_clock; }
    float getColumnStep() const { return m_columnStep; }
    float getRowStep() const { return m_rowStep; }

protected:
    void fillTexCoords(SVertex* vertices) override { FillCurrentUV(vertices); }

private:
    float m_columnStep = 0, m_rowStep = 0;
    quarn::u16 m_columns = 0, m_rows = 0, m_frameCount = 0;
    quarn::u8 m_currentFrame = 0;
    quarn::u32 m_period = 0;
    quarn::u32 m_clock = 0;
};
