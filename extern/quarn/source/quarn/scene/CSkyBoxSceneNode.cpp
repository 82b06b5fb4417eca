/*
 * Draws a sky as six textured faces, each with its own material, over one shared vertex buffer.
 * With a perspective camera the faces form a cube centred on the camera; with an orthographic one,
 * the texture of the face looked at is stretched over the render target. Construction builds the
 * cube first, then the materials, and last the attribute map. That map doubles as the sign that
 * the node can be drawn: without it, rendering returns at once.
 */
#include "quarn/scene/CSkyBoxSceneNode.h"

#include "quarn/core/Printer.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ICameraSceneNode.h"
#include "quarn/video/buffer/CPrimitiveStream.h"
#include "quarn/video/buffer/SMapBufferWrite.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/IRenderTarget.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"

#include <cmath>

namespace quarn {
namespace scene {

namespace {

const u32 VerticesPerFace = 4;
const u32 VertexCount = CSkyBoxSceneNode::FaceCount * VerticesPerFace;
// Texture coordinates first, then the position.
const u16 Stride = 20;
const u32 TexCoordOffset = 0;
// The two texture coordinates take 8 bytes and the three position floats 12, which makes the
// stride of 20.
const u32 PositionOffset = 8;
// Goes with the null index buffer in renderAroundCamera: the faces are drawn straight from
// consecutive vertices.
const video::E_INDEX_TYPE NoIndexType = static_cast<video::E_INDEX_TYPE>(0xFF);

struct SFaceVertex {
    f32 u, v;
    f32 x, y, z;
};
static_assert(sizeof(SFaceVertex) == Stride, "one vertex as the streams describe it");

// Four vertices per face, in the order each face's fan takes them.
const SFaceVertex CubeVertices[VertexCount] = {
    // 0: z = -10
    {1, 1, -10, -10, -10}, {0, 1, 10, -10, -10}, {0, 0, 10, 10, -10}, {1, 0, -10, 10, -10},
    // 1: x = +10
    {1, 1, 10, -10, -10}, {0, 1, 10, -10, 10}, {0, 0, 10, 10, 10}, {1, 0, 10, 10, -10},
    // 2: z = +10
    {1, 1, 10, -10, 10}, {0, 1, -10, -10, 10}, {0, 0, -10, 10, 10}, {1, 0, 10, 10, 10},
    // 3: x = -10
    {1, 1, -10, -10, 10}, {0, 1, -10, -10, -10}, {0, 0, -10, 10, -10}, {1, 0, -10, 10, 10},
    // 4: y = +10
    {1, 1, 10, 10, -10}, {0, 1, 10, 10, 10}, {0, 0, -10, 10, 10}, {1, 0, -10, 10, -10},
    // 5: y = -10
    {0, 0, 10, -10, 10}, {1, 0, 10, -10, -10}, {1, 1, -10, -10, -10}, {0, 1, -10, -10, 10},
};

// The faces the look direction meets, by axis: positive, negative.
const u32 FaceAlongX[2] = {1, 3};
const u32 FaceAlongY[2] = {4, 5};
// The positive side comes first, so z = +10 is face 2 and z = -10 face 0, matching the order of
// CubeVertices.
const u32 FaceAlongZ[2] = {2, 0};

} // namespace

// A null driver leaves streams, materials and attribute map empty; clone() relies on this and
// fills them in itself.
CSkyBoxSceneNode::CSkyBoxSceneNode(video::IVideoDriver* driver, const TexturePtr& top, const TexturePtr& bottom,
                                   const TexturePtr& left, const TexturePtr& right, const TexturePtr& front,
                                   const TexturePtr& back, s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_box(0, 0, 0, 0, 0, 0), m_textureParameter(video::CMaterialRendererManager::InvalidId) {
    // The node's box is a single point at the origin, so a culling test against it would not tell
    // whether the sky is in view.
    setAutomaticCulling(0);
    if (!driver)
        return;
    buildGeometry(driver);

    video::CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        renderers.get(renderers.createMaterialRenderer(video::EMT_UNLIT_TEXTURED_NO_DEPTH));
    if (!renderer) {
        os::Printer::log("Sky box: no built-in renderer \"Unlit Textured No Depth\" (built-in effects missing); "
                         "it draws nothing",
                         ELL_ERROR);
        return;
    }
    m_textureParameter = renderer->getParameterID(video::ESPT_TEXTURE, 0);
    const u16 colorParameter = renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0);
    // The order has to match CubeVertices: front is the face at z = -10, left the one at x = +10,
    // back at z = +10 and right at x = -10.
    const TexturePtr* faceTextures[FaceCount] = {&front, &left, &back, &right, &top, &bottom};
    for (u32 face = 0; face < FaceCount; ++face) {
        m_materials[face] = renderers.createMaterialInstance(video::EMT_UNLIT_TEXTURED_NO_DEPTH);
        const TexturePtr& texture = *faceTextures[face];
        // A face without a texture is no error: its parameter stays unset, and drawing passes over
        // faces for which faceTexture() finds nothing.
        if (!texture || !m_materials[face])
            continue;
        // Clamped, so the seams between faces show no wrapped texels.
        texture->setWrapS(video::ETC_CLAMP_TO_EDGE);
        texture->setWrapT(video::ETC_CLAMP_TO_EDGE);
        m_materials[face]->setParameter(m_textureParameter, 0, texture);
        if (colorParameter != video::CMaterialRendererManager::InvalidId)
            m_materials[face]->setParameterCvt(colorParameter, 0, video::SColor(255, 255, 255, 255));
    }
    // Needs the renderer and the finished streams, hence its place after buildGeometry() and the
    // renderer check.
    m_attributeMap = video::CMaterialVertexAttributeMap::allocate(renderer, m_streams);
}

// The streams are described while the buffer is still empty; the reset below then gives it 24
// vertices of 20 bytes, 480 in all, and the copy fills them.
void CSkyBoxSceneNode::buildGeometry(video::IVideoDriver* driver) {
    m_streams = video::CVertexStreams::allocate(static_cast<u8>(1), 0u);
    boost::intrusive_ptr<video::IBuffer> buffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 0, 0, true);
    m_streams->getStream(video::EVA_POSITION)->set(buffer, PositionOffset, video::EVAVT_FLOAT, 3, Stride);
    m_streams->getStream(video::EVA_TEXCOORD0)->set(buffer, TexCoordOffset, video::EVAVT_FLOAT, 2, Stride);
    m_streams->setVertexCount(VertexCount);
    buffer->reset(sizeof(CubeVertices), new u8[sizeof(CubeVertices)], true);
    {
        // The enclosing block destroys the map object before the buffer is bound to the driver
        // below.
        video::SMapBufferWrite<SFaceVertex> map(buffer, video::EBMA_WRITE);
        if (map.get())
            for (u32 i = 0; i < VertexCount; ++i)
                map[i] = CubeVertices[i];
    }
    // The driver takes the data once; the cube never changes.
    if (buffer->getUsage() != video::IBuffer::USAGE_CLIENT_MEMORY &&
        (!buffer->hasFlag(video::IBuffer::EF_HAS_DRIVER_OBJECT) || buffer->hasFlag(video::IBuffer::EF_DIRTY)))
        buffer->bindImpl(false);
    m_streams->updateStates(false);
}

boost::intrusive_ptr<video::CMaterial> CSkyBoxSceneNode::getMaterial(u32 index) const {
    return index < FaceCount ? m_materials[index] : boost::intrusive_ptr<video::CMaterial>();
}

bool CSkyBoxSceneNode::onRegisterSceneNode() {
    // No material is given here, since each of the six faces sets its own while drawing.
    getSceneManager()->registerNodeForRendering(this, boost::intrusive_ptr<video::CMaterial>(), 0, ESNRP_SKY_BOX,
                                                0, CSceneManager::NodeLayer);
    return true;
}

// Picks the axis with the largest part and then the face on its signed side: (3, -5, 1) gives y =
// -10, face 5. On a tie X goes before Y and Y before Z. The length does not matter, so the vector
// need not be normalised.
u32 CSkyBoxSceneNode::faceSeenAlong(const core::vector3df& look) {
    const f32 x = std::fabs(look.X);
    const f32 y = std::fabs(look.Y);
    const f32 z = std::fabs(look.Z);
    if (x >= y && x >= z)
        return FaceAlongX[look.X > 0 ? 0 : 1];
    if (y >= x && y >= z)
        return FaceAlongY[look.Y > 0 ? 0 : 1];
    return FaceAlongZ[look.Z > 0 ? 0 : 1];
}

// Gives null both for a face without a material and for one without a texture, so the drawing
// methods need just this one test.
CSkyBoxSceneNode::TexturePtr CSkyBoxSceneNode::faceTexture(u32 face) const {
    TexturePtr texture;
    if (!m_materials[face] || !m_materials[face]->getParameter(m_textureParameter, 0, texture))
        return TexturePtr();
    return texture;
}

void CSkyBoxSceneNode::render(void*) {
    CSceneManager* manager = getSceneManager();
    ICameraSceneNode* camera = manager ? manager->getActiveCamera() : 0;
    video::IVideoDriver* driver = manager ? manager->getVideoDriver() : 0;
    if (!camera || !driver || !m_attributeMap)
        return;
    // Under an orthographic camera the cube would not grow with nearness and could leave part of
    // the view bare, so a flat image is drawn there.
    if (camera->isOrthogonal())
        renderOrthographic(driver, camera->getTarget() - camera->getAbsolutePosition());
    else
        renderAroundCamera(driver, camera->getAbsolutePosition());
}

void CSkyBoxSceneNode::renderAroundCamera(video::IVideoDriver* driver, const core::vector3df& cameraPosition) {
    // The node's rotation and scale turn the cube about the camera.
    core::matrix4 world = getAbsoluteTransformation();
    // The node's own position is replaced, so the camera stays in the middle of the cube and
    // cannot come closer to a face however far it travels.
    world.setTranslation(cameraPosition);
    driver->setTransform(video::ETS_WORLD, world);
    for (u32 face = 0; face < FaceCount; ++face) {
        if (!faceTexture(face))
            continue;
        const boost::intrusive_ptr<video::CMaterial>& material = m_materials[face];
        const u8 technique = material->getTechnique();
        driver->setMaterial(material, technique, &m_attributeMap->get(technique, 0));
        // Face 2 takes vertices 8 to 11. As a fan they make the triangles 8, 9, 10 and 8, 10, 11.
        const u32 first = face * VerticesPerFace;
        driver->draw(*m_streams, video::CPrimitiveStream(boost::intrusive_ptr<video::IBuffer>(), 0,
                                                         VerticesPerFace, first, first + VerticesPerFace,
                                                         NoIndexType, video::EPT_TRIANGLE_FAN));
    }
}

// The whole texture is stretched to the size of the target, whatever its own proportions.
void CSkyBoxSceneNode::renderOrthographic(video::IVideoDriver* driver, const core::vector3df& look) {
    const TexturePtr texture = faceTexture(faceSeenAlong(look));
    const video::IRenderTarget* target = driver->getCurrentRenderTarget();
    if (!texture || !target)
        return;
    const core::dimension2di& size = target->getSize();
    video::C2DDriver::draw2DImage(driver, texture, core::rect<s32>(0, 0, size.Width, size.Height),
                                  core::rect<s32>(0, 0, static_cast<s32>(texture->getWidth()),
                                                  static_cast<s32>(texture->getHeight())),
                                  0, 0, false);
}

ISceneNode* CSkyBoxSceneNode::clone() {
    // The cube never changes after it is built: the copy shares it, with its
    // attribute map, so it needs no driver and clones in or out of a scene.
    CSkyBoxSceneNode* copy = new CSkyBoxSceneNode(0, TexturePtr(), TexturePtr(), TexturePtr(), TexturePtr(),
                                                  TexturePtr(), TexturePtr(), getID());
    copy->cloneMembers(this);
    copy->m_box = m_box;
    copy->m_streams = m_streams;
    copy->m_attributeMap = m_attributeMap;
    copy->m_textureParameter = m_textureParameter;
    // The materials are shared as well: a texture or colour changed through one node shows on the
    // other.
    for (u32 face = 0; face < FaceCount; ++face)
        copy->m_materials[face] = m_materials[face];
    return copy;
}

} // namespace scene
} // namespace quarn
