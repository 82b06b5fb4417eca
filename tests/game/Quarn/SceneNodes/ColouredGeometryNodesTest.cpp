// The coloured box, cylinder and plane nodes: the index lists each face type
// and colour gives, bounding boxes, the render selector as the recording
// driver sees it, the triangles they hand to collision; the ranged light and
// the lens flare's elements.
#include "Quarn/SceneNodes/CBoxSceneNode.h"
#include "Quarn/SceneNodes/CCylinderSceneNode.h"
#include "Quarn/SceneNodes/CCustomLightSceneNode.h"
#include "Quarn/SceneNodes/CPlaneSceneNode.h"
#include "Quarn/SceneNodes/LensFlareSceneNode.h"

#include "quarn/scene/CBillboardSceneNode.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/video/image/STextureDesc.h"

#include "support/MaterialFixtures.h"
#include "support/RendererMaker.h"
#include "support/video/SDriverHolder.h"

#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace quarn;
typedef std::vector<u16> Indices;
typedef CColouredGeometryNode::E_LIST EList;

namespace {

const EList Opaque = CColouredGeometryNode::OPAQUE_LIST;
const EList Translucent = CColouredGeometryNode::TRANSLUCENT_LIST;

// The built-in renderers the nodes ask for: the two unlit colour ones as
// shaders without uniforms, the textured blend one with its texture.
u16 buildUnlit(void*, video::IVideoDriver* driver, const char* effectName) {
    using namespace video;
    const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
    const bool textured = std::strcmp(effectName, names[EMT_UNLIT_TEXTURED_BLEND]) == 0;
    // Three names are answered and the rest get InvalidId. The textured flag then decides whether
    // the shader declares a sampler or no uniforms at all.
    if (!textured && std::strcmp(effectName, names[EMT_UNLIT_NON_TEXTURED]) != 0 &&
        std::strcmp(effectName, names[EMT_UNLIT_NON_TEXTURED_BLEND]) != 0)
        return CMaterialRendererManager::InvalidId;
    IShaderManager* shaders = driver->getShaderManager();
    boost::intrusive_ptr<IShader> shader(
        textured ? new kvtest::CFixedShader(shaders->getNextId(), effectName,
                                            {{"uTexture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}})
                 : new kvtest::CFixedShader(shaders->getNextId(), effectName, {}));
    shaders->insert(effectName, shader);
    return kvtest::makeRendererThroughProtocol(*driver->getMaterialRendererManager(), effectName, {},
                                               {{"Main", {{shader, detail::renderpass::SRenderState(), {}}}}});
}

class ColouredGeometryNodes : public ::testing::Test {
protected:
    // The builder must be in place before a test adds a node, since the nodes get their materials
    // from the renderers it makes. The false hands the scene manager's first reference to the
    // smart pointer.
    ColouredGeometryNodes()
        : m_fileSystem(new io::CFileSystem()), m_smgr(new scene::CSceneManager(m_driver.get(), m_fileSystem.get()), false) {
        m_driver->getMaterialRendererManager()->setEffectBuilder(&buildUnlit, 0);
    }

    // A node under the scene's root, so that it reaches the driver.
    template <class TNode>
    TNode* add() {
        // The root takes its own reference in addChild, so the creating one can be dropped. The
        // returned pointer stays valid while the node is in the tree.
        TNode* node = new TNode(-1);
        m_smgr->getRootSceneNode()->addChild(node);
        node->drop();
        return node;
    }

    // Members are destroyed in reverse order, so the scene manager goes before the driver and the
    // file system it was given as raw pointers.
    video::SDriverHolder<> m_driver;
    boost::intrusive_ptr<io::CFileSystem> m_fileSystem;
    boost::intrusive_ptr<scene::CSceneManager> m_smgr;
};

// Gives the two triangles of a quad whose four vertices start at b. For b = 8 the forward pair is
// 8 9 10, 10 11 8. The reverse pair swaps the last two indices of each triangle, 8 10 9, 10 8 11,
// which turns the winding round. The casts are needed because b + 1 is an int and would narrow
// inside the braces.
Indices facePair(u16 b, bool reverse) {
    return reverse ? Indices{b, u16(b + 2), u16(b + 1), u16(b + 2), b, u16(b + 3)}
                   : Indices{b, u16(b + 1), u16(b + 2), u16(b + 2), u16(b + 3), b};
}

TEST_F(ColouredGeometryNodes, BoxFaceTypesAndColoursSplitTheTwoLists) {
    CBoxSceneNode* box = add<CBoxSceneNode>();
    box->Init();
    Indices all;
    // Each face has four vertices of its own, so face f starts at 4 * f. Six faces with six
    // indices each make 36, all of them in the opaque list after Init.
    for (u16 f = 0; f < 6; ++f) {
        const Indices pair = facePair(u16(4 * f), false);
        all.insert(all.end(), pair.begin(), pair.end());
    }
    EXPECT_EQ(box->GetIndices(Opaque), all);
    EXPECT_TRUE(box->GetIndices(Translucent).empty());

    // Type 3: the reverse pair first.
    for (int f = 0; f < 6; ++f)
        box->SetFaceType(f, 3);
    // Type 3 gives a face both windings, 12 indices, so six faces make 72.
    ASSERT_EQ(box->GetIndexCount(Opaque), 72);
    const Indices both = box->GetIndices(Opaque);
    EXPECT_EQ(Indices(both.begin(), both.begin() + 6), facePair(0, true));
    EXPECT_EQ(Indices(both.begin() + 6, both.begin() + 12), facePair(0, false));

    for (int f = 0; f < 6; ++f)
        box->SetFaceType(f, 1);
    // An alpha of 128 moves the whole face from the opaque to the translucent list. Face 2 starts
    // at vertex 8, and the opaque list falls from 36 to 30.
    box->ChangeFaceColor(2, video::SColor(0, 255, 0, 128));
    EXPECT_EQ(box->GetIndices(Translucent), (Indices{8, 9, 10, 10, 11, 8}));
    EXPECT_EQ(box->GetIndexCount(Opaque), 30);
    const std::vector<CColouredGeometryNode::SVertex> vertices = box->GetVertices();
    EXPECT_EQ(vertices[8].rgba[1], 255);
    EXPECT_EQ(vertices[8].rgba[3], 128);

    // Face numbers outside 0 to 5 are ignored, so the count stays at 30.
    box->SetFaceType(6, 0);
    box->SetFaceType(-1, 0);
    EXPECT_EQ(box->GetIndexCount(Opaque), 30);
    // Type 0 hides a face and takes its six indices out. Type 4, past the known types, brings
    // nothing back.
    box->SetFaceType(0, 0);
    EXPECT_EQ(box->GetIndexCount(Opaque), 24);
    box->SetFaceType(0, 4);
    EXPECT_EQ(box->GetIndexCount(Opaque), 24);

    box->ChangeSize(core::vector3df(10, 20, 30));
    // The box is centred on its node in x and y but stands on it in z, so a height of 30 runs from
    // 0 to 30.
    EXPECT_EQ(box->getBoundingBox().MinEdge, core::vector3df(-5, -10, 0));
    EXPECT_EQ(box->getBoundingBox().MaxEdge, core::vector3df(5, 10, 30));
    // An index past the last material answers with the translucent one, not with null.
    EXPECT_EQ(box->getMaterial(7), box->getMaterial(1));
    EXPECT_NE(box->getMaterial(0), box->getMaterial(1));
    // The cast changes the answer, so the box's count hides the base class's one and does not
    // override it. Code that walks nodes through ISceneNode sees no materials here.
    EXPECT_EQ(static_cast<scene::ISceneNode*>(box)->getMaterialCount(), 0u);
    EXPECT_EQ(box->getMaterialCount(), 2u);
    EXPECT_EQ(u32(box->getType()), u32('h') | u32('l') << 8 | u32('b') << 16 | u32('x') << 24);
}

// The bodies are told from every other node by their type alone: each of
// the three answers as a body, and no other node of the game's scenes does.
TEST_F(ColouredGeometryNodes, OnlyTheThreeBodiesAnswerAsBodies) {
    scene::ISceneNode* bodies[] = {add<CBoxSceneNode>(), add<CCylinderSceneNode>(), add<CPlaneSceneNode>()};
    for (scene::ISceneNode* body : bodies)
        EXPECT_EQ(dynamic_cast<CColouredGeometryNode*>(body), CColouredGeometryNode::AsBody(body));
    // The light lives on the stack and stays out of the tree, because the root would still hold it
    // after this scope ends.
    CCustomLightSceneNode light(-1, video::SColorf(1, 1, 1, 1));
    scene::ISceneNode* others[] = {add<scene::CEmptySceneNode>(), &light};
    for (scene::ISceneNode* other : others)
        EXPECT_EQ(nullptr, CColouredGeometryNode::AsBody(other)) << std::hex << u32(other->getType());
}

TEST_F(ColouredGeometryNodes, BoxRenderSelectorChoosesTheLists) {
    CBoxSceneNode* box = add<CBoxSceneNode>();
    box->Init();
    box->ChangeFaceColor(2, video::SColor(0, 255, 0, 128));
    struct SCase {
        uintptr_t selector;
        std::vector<u32> indexCounts;
    };
    // The pointer given to render is used as a number: 0 draws both lists, opaque first, 1 the
    // opaque one, 2 the translucent one, and 5 draws nothing. With one translucent face the lists
    // hold 30 and 6 indices.
    const SCase cases[] = {{0, {30, 6}}, {1, {30}}, {2, {6}}, {5, {}}};
    for (const SCase& c : cases) {
        m_driver->clearRecords();
        box->render(reinterpret_cast<void*>(c.selector));
        std::vector<u32> counts;
        for (const auto& draw : m_driver->getDraws())
            counts.push_back(draw.indexCount);
        EXPECT_EQ(counts, c.indexCounts) << "selector " << c.selector;
    }
    // The drawn vertices carry the face colours.
    m_driver->clearRecords();
    box->render(reinterpret_cast<void*>(2));
    ASSERT_EQ(m_driver->getDraws().size(), 1u);
    const auto& draw = m_driver->getDraws()[0];
    EXPECT_EQ(draw.indices, (Indices{8, 9, 10, 10, 11, 8}));
    EXPECT_EQ(draw.primitiveType, video::EPT_TRIANGLES);

    // With all faces hidden both lists are empty, and render must make no draw call at all, not
    // even one with a count of zero.
    for (int f = 0; f < 6; ++f)
        box->SetFaceType(f, 0);
    m_driver->clearRecords();
    box->render(0);
    EXPECT_TRUE(m_driver->getDraws().empty());
}

TEST_F(ColouredGeometryNodes, CollectedTrianglesRunInReverseIndexOrderInWorldSpace) {
    CBoxSceneNode* box = add<CBoxSceneNode>();
    box->Init();
    box->setPosition(core::vector3df(100, 0, 0));
    // Collecting uses the absolute transform, which does not follow setPosition until it is
    // updated. Without this step the points would lie around x = 0.
    box->updateAbsolutePosition(false);
    // The vector starts with one triangle to show that collecting appends: 1 + 6 * 2 = 13, and the
    // box's first triangle is at index 1.
    std::vector<core::triangle3df> triangles(1);
    box->CollectTriangles(triangles);
    ASSERT_EQ(triangles.size(), 13u);
    // The default box reaches 25 to either side, so x is 100 + 25 = 125 or 100 - 25 = 75, and this
    // face lies at the top, z = 50.
    EXPECT_EQ(triangles[1].pointA, core::vector3df(125, 25, 50));
    EXPECT_EQ(triangles[1].pointB, core::vector3df(125, -25, 50));
    EXPECT_EQ(triangles[1].pointC, core::vector3df(75, -25, 50));

    CPlaneSceneNode* plane = add<CPlaneSceneNode>();
    plane->Init();
    std::vector<core::triangle3df> planeTriangles;
    plane->CollectTriangles(planeTriangles);
    ASSERT_EQ(planeTriangles.size(), 2u);
    EXPECT_EQ(planeTriangles[0].pointA, core::vector3df(25, 25, 0));
    EXPECT_EQ(planeTriangles[1].pointA, core::vector3df(-25, -25, 0));
    EXPECT_EQ(planeTriangles[1].pointB, core::vector3df(-25, 25, 0));
}

TEST_F(ColouredGeometryNodes, PlaneFaceTypesColourAndBounds) {
    CPlaneSceneNode* plane = add<CPlaneSceneNode>();
    plane->Init();
    EXPECT_EQ(plane->GetIndices(Opaque), (Indices{0, 1, 2, 2, 3, 0}));
    // The type numbers are not those of the box. Here 2 is the two-sided type, with the forward
    // pair first, and 3 draws nothing, while for the box 3 is two-sided with the reverse pair
    // first.
    plane->SetFaceType(2);
    EXPECT_EQ(plane->GetIndices(Opaque), (Indices{0, 1, 2, 2, 3, 0, 0, 2, 1, 2, 0, 3}));
    plane->SetFaceType(3);
    EXPECT_EQ(plane->GetIndexCount(), 0);
    m_driver->clearRecords();
    plane->render(0);
    EXPECT_TRUE(m_driver->getDraws().empty());

    plane->SetFaceType(1);
    // Holding a reference keeps the old material alive, so a new one cannot reuse its address and
    // make the comparison below fail by chance.
    const boost::intrusive_ptr<video::CMaterial> opaque = plane->getMaterial(0);
    plane->ChangeColor(video::SColor(255, 255, 255, 128));
    EXPECT_NE(plane->getMaterial(0), opaque);
    // The plane has one current material and returns it for any index tried here, so the index
    // does not tell opaque from translucent.
    EXPECT_EQ(plane->getMaterial(0), plane->getMaterial(5));
    m_driver->clearRecords();
    // The plane is translucent by now, yet selector 1 still draws it, with its current material.
    plane->render(reinterpret_cast<void*>(1));
    ASSERT_EQ(m_driver->getDraws().size(), 1u);
    EXPECT_EQ(m_driver->getDraws()[0].material, plane->getMaterial(0).get());

    plane->ChangeSize(core::vector2df(20, 10));
    // The plane itself is flat, but its box is given half a unit on either side in z so that it
    // has some depth.
    EXPECT_EQ(plane->getBoundingBox().MinEdge, core::vector3df(-10, -5, -0.5f));
    EXPECT_EQ(plane->getBoundingBox().MaxEdge, core::vector3df(10, 5, 0.5f));
}

TEST_F(ColouredGeometryNodes, CylinderCapsSidesAndWedgeWalls) {
    CCylinderSceneNode* cylinder = add<CCylinderSceneNode>();
    cylinder->Init();
    // Each cap has a centre and n rim vertices, and each side quad has four of its own: 2 * (n +
    // 1) + 4 * n = 6n + 2, which is 50 for the default eight sectors. The upper cap starts at 0,
    // the lower at 9 and the sides at 18.
    EXPECT_EQ(cylinder->GetVertexCount(), 50);
    Indices opaque = cylinder->GetIndices(Opaque);
    // A sector takes 3 indices in each cap and 6 in its side, so eight sectors give 8 * 12 = 96.
    ASSERT_EQ(opaque.size(), 96u);
    EXPECT_TRUE(cylinder->GetIndices(Translucent).empty());
    EXPECT_EQ(Indices(opaque.begin(), opaque.begin() + 3), (Indices{0, 1, 2}));
    // The last sector of the cap wraps round: from rim vertex 8 it goes back to vertex 1, not on
    // to 9, which is the other cap's centre.
    EXPECT_EQ(Indices(opaque.begin() + 21, opaque.begin() + 24), (Indices{0, 8, 1}));
    // The lower cap is wound the other way from the upper one, so that both face outwards.
    EXPECT_EQ(Indices(opaque.begin() + 24, opaque.begin() + 27), (Indices{9, 11, 10}));
    EXPECT_EQ(Indices(opaque.begin() + 48, opaque.begin() + 54), (Indices{18, 20, 19, 20, 18, 21}));
    const std::vector<CColouredGeometryNode::SVertex> vertices = cylinder->GetVertices();
    // Vertex 3 is the third on the rim, at 2 * 45 = 90 degrees. The cosine there is tiny but not
    // zero in floating point, and a comparison by float steps would reject a plain 0, so the
    // expected value is worked out the same way.
    EXPECT_FLOAT_EQ(vertices[3].x, 0.0f + float(50.0 * std::cos(90.0 * 0.017453292519943295)));
    EXPECT_FLOAT_EQ(vertices[3].y, 50.0f);
    EXPECT_FLOAT_EQ(vertices[3].z, 100.0f);

    // Three of eight, closed: the walls close the wedge.
    cylinder->EnableClosed(true);
    cylinder->SetNoSectorsEnabled(3);
    opaque = cylinder->GetIndices(Opaque);
    // Three sectors give 9 indices for each cap and 18 for the sides, and the two walls add 6
    // each, 48 in all.
    ASSERT_EQ(opaque.size(), size_t(3 * 3 + 3 * 3 + 3 * 6 + 12));
    const Indices walls(opaque.end() - 12, opaque.end());
    // The end wall joins the cap centres 0 and 9 to the far edge of the third side quad, which
    // starts at 18 + 2 * 4 = 26, hence 27 and 28. The start wall uses the near edge of the first
    // quad, 18 and 21.
    EXPECT_EQ(walls, (Indices{27, 28, 0, 0, 28, 9, 18, 0, 21, 0, 9, 21}));
    // A full circle has no open ends, so it gets no walls although closing is still on. With no
    // sectors enabled there is nothing to close either.
    cylinder->SetNoSectorsEnabled(8);
    EXPECT_EQ(cylinder->GetIndexCount(Opaque), 96);
    cylinder->SetNoSectorsEnabled(0);
    EXPECT_EQ(cylinder->GetIndexCount(Opaque), 0);

    // Odd sectors translucent: they and, with an even enabled count, the end
    // wall move.
    cylinder->SetNoSectorsEnabled(4);
    // Sectors 1 and 3 are odd, so their sides move, 12 indices. The last enabled sector is 3, so
    // the end wall moves with it, 6 more. Both caps, the even sides and the start wall stay
    // opaque: 24 + 12 + 6 = 42.
    cylinder->ChangeOddFacesColor(video::SColor(0, 255, 255, 100));
    EXPECT_EQ(cylinder->GetIndexCount(Translucent), 2 * 6 + 6);
    EXPECT_EQ(cylinder->GetIndexCount(Opaque), 4 * 3 + 4 * 3 + 2 * 6 + 6);

    // The enabled count is held between 0 and the sector count. It affects the index lists alone,
    // and the vertices of hidden sectors stay, so there are still 50.
    cylinder->SetNoSectorsEnabled(20);
    EXPECT_EQ(cylinder->GetEnabledSectorCount(), 8);
    cylinder->SetNoSectorsEnabled(-3);
    EXPECT_EQ(cylinder->GetEnabledSectorCount(), 0);
    EXPECT_EQ(cylinder->GetVertexCount(), 50);
}

TEST_F(ColouredGeometryNodes, CylinderSectorCountReallocatesAndBoundsFollowSize) {
    CCylinderSceneNode* cylinder = add<CCylinderSceneNode>();
    cylinder->Init();
    cylinder->ChangeNoSectors(4);
    // The enabled count was eight and must come down with the sector count. By 6n + 2, four
    // sectors have 26 vertices.
    EXPECT_EQ(cylinder->GetEnabledSectorCount(), 4);
    EXPECT_EQ(cylinder->GetVertexCount(), 26);
    // Each list has room for 96 indices, twice the 4 * 12 = 48 of the full cylinder, because a
    // change of colour can move faces from one list to the other.
    EXPECT_EQ(cylinder->GetIndexCapacity(Opaque), 96u);
    EXPECT_EQ(cylinder->GetIndexCapacity(Translucent), 96u);
    cylinder->ChangeRadius(10);
    cylinder->ChangeHeight(30);
    // One sector is left showing, but the box still encloses the full cylinder, so the bounds
    // depend on radius and height and not on what is enabled.
    cylinder->SetNoSectorsEnabled(1);
    EXPECT_EQ(cylinder->getBoundingBox().MinEdge, core::vector3df(-10, -10, 0));
    EXPECT_EQ(cylinder->getBoundingBox().MaxEdge, core::vector3df(10, 10, 30));

    // An empty opaque list: the transform is set, nothing drawn.
    cylinder->SetNoSectorsEnabled(0);
    m_driver->clearRecords();
    cylinder->render(reinterpret_cast<void*>(1));
    EXPECT_TRUE(m_driver->getDraws().empty());

    // No sectors: nothing to build or collect.
    cylinder->ChangeNoSectors(0);
    std::vector<core::triangle3df> triangles;
    cylinder->CollectTriangles(triangles);
    EXPECT_TRUE(triangles.empty());
    // A record's count past what 16-bit indices reach is cut.
    cylinder->ChangeNoSectors(1 << 20);
    EXPECT_LE(cylinder->GetVertexCount(), 65536);
    cylinder->SetNoSectorsEnabled(1 << 20);
    EXPECT_EQ(cylinder->GetIndexCount(Opaque), cylinder->GetSectorCount() * 12);
}

TEST_F(ColouredGeometryNodes, ARangedLightsRadiusFollowsItsAttenuation) {
    CCustomLightSceneNode* light = new CCustomLightSceneNode(-1, video::SColorf(1, 1, 1, 1));
    m_smgr->getRootSceneNode()->addChild(light);
    light->drop();
    // The two arguments become the first two attenuation values. The second one decides the radius
    // here: 8 gives 4, and 0 gives 0 whatever the first is.
    light->SetRange(1, 8);
    EXPECT_EQ(light->getLight()->getAttenuation(), core::vector3df(1, 8, 0));
    EXPECT_FLOAT_EQ(light->getLight()->getRadius(), 4.f);
    light->SetRange(3, 0);
    EXPECT_FLOAT_EQ(light->getLight()->getRadius(), 0.f);
}

TEST_F(ColouredGeometryNodes, TheLensFlareStringsItsElementsFromTheSourceToTheLineOfSight) {
    std::vector<boost::intrusive_ptr<video::ITexture>> textures;
    for (int i = 0; i < 4; ++i) {
        video::STextureDesc desc;
        desc.width = desc.height = 8;
        textures.push_back(m_driver->createTexture(("flare" + std::to_string(i)).c_str(), desc));
    }
    LensFlareSceneNode* flare = add<LensFlareSceneNode>();
    flare->Init(textures, true, 1.f);
    // There is one material per texture, and the elements share them: element 4 uses the last one.
    // A null or a copy would fail the comparison below.
    EXPECT_EQ(flare->getMaterialCount(), 4u);
    EXPECT_EQ(flare->getChildren().size(), size_t(LensFlareSceneNode::ELEMENT_COUNT));
    EXPECT_EQ(flare->GetElement(4)->getMaterial(0), flare->getMaterial(3));
    flare->SetScale(2);
    // The texture is 8 wide and the scale 2, so element 0 is 16 across. Element 3 is a tenth of
    // that, and both grow with the scale.
    EXPECT_EQ(flare->GetElement(0)->getSize(), core::dimension2df(16, 16));
    EXPECT_FLOAT_EQ(flare->GetElement(3)->getSize().Width, 1.6f);
    video::SColor top, bottom;
    flare->GetElement(12)->getColor(top, bottom);
    EXPECT_EQ(top, video::SColor(26, 230, 128, 102));

    // The source at (1000, 0, 0); the camera at the origin.
    flare->setPosition(core::vector3df(1000, 0, 0));
    // The flare's absolute position has to be current before render, which measures the camera's
    // distance to it.
    flare->updateAbsolutePosition(false);
    scene::CCameraSceneNode* camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(1000, 0, 0), false);
    m_smgr->getRootSceneNode()->addChild(camera);
    camera->drop();
    m_smgr->setActiveCamera(camera);
    camera->updateAbsolutePosition(false);
    // Looking straight at it: every element on the source.
    flare->render(0);
    // The line of sight passes through the source, so the axis has no length and the elements stay
    // together. Their positions are relative to the flare node, hence zero and not (1000, 0, 0).
    for (int i = 0; i < LensFlareSceneNode::ELEMENT_COUNT; ++i)
        EXPECT_EQ(flare->GetElement(i)->getPosition(), core::vector3df(0, 0, 0)) << i;
    // Looking along +y: the line of sight's point at the source's distance is
    // (0, 1000, 0), so the axis runs (-1000, 1000, 0) from the source.
    camera->setTarget(core::vector3df(0, 500, 0));
    flare->render(0);
    const core::vector3df at11 = flare->GetElement(11)->getPosition();
    // Element 11 sits at 1.2 times the axis: 1.2 * -1000 = -1200 and 1.2 * 1000 = 1200, past the
    // line of sight. Element 1 has no offset and stays on the source wherever the camera looks.
    EXPECT_NEAR(at11.X, -1200.f, 0.1f);
    EXPECT_NEAR(at11.Y, 1200.f, 0.1f);
    EXPECT_EQ(flare->GetElement(1)->getPosition(), core::vector3df(0, 0, 0));
}

} // namespace
