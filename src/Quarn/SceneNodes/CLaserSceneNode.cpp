/*
 * Supplies the material and the texture coordinates of a beam whose geometry comes from
 * CBeamSceneNode. The constructor picks the material, InitTexAnim divides the texture into cells,
 * onAnimate changes the current frame, and FillCurrentUV, reached through the fillTexCoords hook,
 * turns that frame into corner coordinates. Frame and cell steps are the state these methods
 * share.
 */
#include "Quarn/SceneNodes/CLaserSceneNode.h"

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/core/Randomizer.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"

using namespace quarn;

const char* const CLaserSceneNode::MaterialFile = "transparency_material.bdae";
const char* const CLaserSceneNode::MaterialName = "transparent";
const char* const CLaserSceneNode::Technique = "additive_1";

namespace {

const float kSheetCorners[8][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}};
const u16 kLaserNoParameter = 0xFFFF;
const u8 kLaserNoTechnique = 0xFF;

} // namespace

CLaserSceneNode::CLaserSceneNode(scene::ISceneNode* parent, video::IVideoDriver* driver)
    : CBeamSceneNode(parent, driver, kSheetCorners) {
    if (!m_driver)
        return;
    {
        const collada::CColladaDatabase database(MaterialFile);
        if (database.isValid())
            m_material = database.constructMaterial(m_driver, MaterialName, nullptr);
    }
    if (m_material) {
        const video::CMaterialRenderer& renderer = *m_material->getMaterialRenderer();
        const u16 colour = renderer.getParameterID("DiffuseColor", 0);
        if (colour != kLaserNoParameter) {
            m_material->setParameterCvt(colour, 0, video::SColor(255, 255, 255, 255));
            // The opaque parameter is looked up only when the material also has the diffuse
            // colour.
            const u16 opaque = renderer.getParameterID("opaque", 0);
            if (opaque != kLaserNoParameter)
                m_material->setParameterCvt(opaque, 0, 1);
        }
        // A material file without the additive technique keeps its own.
        const u8 technique = renderer.getTechniqueID(Technique);
        if (technique != kLaserNoTechnique)
            m_material->setBaseTechnique(technique);
        // A step of 1 makes the whole texture a single frame until InitTexAnim sets a grid.
        m_columnStep = m_rowStep = 1;
        return;
    }
    if (video::CMaterialRendererManager* renderers = m_driver->getMaterialRendererManager())
        m_material = renderers->createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
}

// Only the clock restarts; the current frame is kept.
void CLaserSceneNode::initNode(const boost::intrusive_ptr<video::ITexture>& texture, int halfWidth, int second) {
    CBeamSceneNode::initNode(texture, halfWidth, second);
    m_clock = 0;
}

void CLaserSceneNode::InitTexAnim(u16 columns, u16 rows, u16, u32 periodMs, int) {
    // Guarded here rather than trusted: a zero would divide by zero below.
    m_columns = columns ? columns : 1;
    m_rows = rows ? rows : 1;
    m_frameCount = u16(m_columns * m_rows);
    m_period = periodMs;
    m_currentFrame = 0;
    m_rowStep = 1.0f / float(m_rows);
    m_columnStep = 1.0f / float(m_columns);
}

void CLaserSceneNode::onAnimate(u32 timeMs) {
    m_clock += timeMs;
    if (m_period) {
        // With a period of 100, a clock of 199 still waits. At 250 the frame jumps once, however
        // many periods have passed, and 50 stays on the clock.
        const u32 periods = m_clock / m_period;
        if (periods >= 2) {
            // The count is 0 until InitTexAnim has run, and the modulus would then divide by zero.
            if (m_frameCount)
                m_currentFrame = u8((u32(m_currentFrame) + u32(os::Randomizer::rand())) % m_frameCount);
            m_clock -= periods * m_period;
        }
    }
    ISceneNode::onAnimate(timeMs);
}

void CLaserSceneNode::FillCurrentUV(SVertex* v) const {
    const u32 columns = m_columns ? m_columns : 1;
    // Frames are numbered along the rows. On a sheet of 4 by 2, frame 6 is column 2, row 1: u runs
    // from 0.5 to 0.75 and v from 0.5 to 1.
    const float cu = float(m_currentFrame % columns) * m_columnStep;
    const float cv = float(m_currentFrame / columns) * m_rowStep;
    const float du = m_columnStep, dv = m_rowStep;
    const float uv[8][2] = {{cu, cv},      {cu, cv + dv},      {cu + du, cv + dv}, {cu + du, cv},
                            {cu, cv},      {cu, cv + dv},      {cu + du, cv},      {cu + du, cv + dv}};
    for (int i = 0; i < VERTEX_COUNT; ++i) {
        v[i].u = uv[i][0];
        v[i].v = uv[i][1];
    }
}
