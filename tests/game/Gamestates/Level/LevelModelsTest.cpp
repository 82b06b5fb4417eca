// The program's game-object host on the null driver: models built from
// their databases with their skins, animation players pinned to the
// component's instants with their events, the procedural nodes, the
// frame's group; and a sample match drawn through it, whose state hashes
// are those of the same match without it.
#include "Gamestates/Level/CGameObjectSceneHost.h"
#include "Gamestates/Level/CLevelModels.h"
#include "Gamestates/Level/CLevelRenderFrame.h"
#include "Gamestates/Level/CSceneObjectMaterials.h"

#include "game/Gamestates/Level/SampleLevelFiles.h"
#include "Gameplay/Core/Actions/ActionDeath.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CPool.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Components/IAnimationPlayer.h"
#include "Gameplay/Core/Components/IGeometryNodes.h"
#include "Gameplay/Core/Entities/EntityManager.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Core/Match/Game.h"
#include "Quarn/Particles/CEffectComponent.h"
#include "Quarn/Particles/CEffectsManager.h"
#include "Quarn/SceneManager/CGlobalRootSceneNode.h"
#include "Quarn/SceneManager/CHaldenSceneManager.h"
#include "Quarn/SceneNodes/CBoxSceneNode.h"
#include "Quarn/SceneNodes/CCylinderSceneNode.h"
#include "Quarn/SceneNodes/CLaserSceneNode.h"
#include "Quarn/Particles/CFpsParticleSystemSceneNode.h"
#include "Quarn/SceneNodes/CPlaneSceneNode.h"
#include "headlessmatch/CCommandScript.h"
#include "support/MaterialFixtures.h"
#include "support/RendererMaker.h"
#include "support/TempDataDir.h"
#include "support/VertexColourBlend.h"
#include "support/video/CRecordingDriver.h"
#include "writers/ColladaDbWriter.h"
#include "writers/EffectsLibraryWriter.h"
#include "writers/SampleModels.h"

#include "quarn/collada/CResFileManager.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/scene/IMesh.h"
#include "quarn/scene/IMeshSceneNode.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/material/CMaterialRenderer.h"
#include "quarn/video/driver/CNullDriver.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/shader/IShaderManager.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <set>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// Only the file system and the window size are set, and the other fields keep their defaults. No
// window opens on the recording driver, so 64 by 64 serves merely as a small square size.
video::SDriverCreationParameters nullParameters(io::IFileSystem* fs) {
    video::SDriverCreationParameters p;
    p.fileSystem = fs;
    p.windowSize = core::dimension2di(64, 64);
    return p;
}

// Keeps the event texts in the order they are reported. Each one is copied into a string, so the
// list stays readable even if the reported pointer does not outlive the call.
struct SEvents : IAnimationEventSink {
    void HandleEvents(const char* text) override { seen.push_back(text); }
    std::vector<std::string> seen;
};

// The engine side a host needs: a file system over the working directory's
// data, a driver, the resource file manager and a scene.
struct SEngine {
    // Members are initialised in the order of their declaration, and each one needs an earlier
    // one: the driver and the resource files take the file system, and the scene takes the driver.
    // Reordering the fields would hand out uninitialised pointers. The false arguments keep the
    // smart pointers from adding a reference of their own to the new objects.
    SEngine()
        : fs(new io::CFileSystem()),
          driver(new video::CRecordingDriver(nullParameters(fs.get())), false),
          files(new collada::CResFileManager(fs.get())),
          scene(new CHaldenSceneManager(driver.get(), fs), false) {
        // The resource manager is created from the file system alone, so its texture and scene
        // managers are handed over here, once the driver and the scene exist and before a test
        // asks the host for a model.
        files->setTextureManager(driver->getTextureManager());
        files->setSceneManager(scene.get());
        host.SetDriver(driver.get());
    }
    // The body empties the host's caches and the scene while the resource manager still exists,
    // then drops that manager by hand, because it is held as a plain pointer. The members go
    // afterwards in reverse order: host, scene, driver, file system.
    ~SEngine() {
        host.ClearCaches();
        scene->clear();
        files->drop();
    }
    boost::intrusive_ptr<io::IFileSystem> fs;
    boost::intrusive_ptr<video::CRecordingDriver> driver;
    collada::CResFileManager* files;
    boost::intrusive_ptr<CHaldenSceneManager> scene;
    CGameObjectSceneHost host;
};

// Gives each test an engine of its own and two model files that differ in their clips alone. The
// engine is a member and so is built before SetUp writes the files; that works because the tests
// load the models by name only later.
class GameObjectSceneHostTest : public kvtest::TempDataDirTest {
protected:
    void SetUp() override {
        kvwriters::SSampleModel unit;
        unit.id = "unit";
        unit.texture = "unit.tga";
        unit.size[0] = 80, unit.size[1] = 90, unit.size[2] = 60;
        unit.animated = true;
        ASSERT_TRUE(kvtest::writeFile("app/native/data/unit.bdae", kvwriters::buildSampleModel(unit)));
        // The same description is written a second time with only the animation switched off, so a
        // difference between the two models in a test comes from the clips and not from the
        // geometry.
        unit.animated = false;
        ASSERT_TRUE(kvtest::writeFile("app/native/data/still.bdae", kvwriters::buildSampleModel(unit)));
    }
    SEngine m_engine;
};

// Follows one model through its whole life: creation by file name, lookup of its nodes, clips and
// poses from the player, a place in the scene, and the last reference. The steps build on each
// other, the joint found early being the one measured later.
TEST_F(GameObjectSceneHostTest, BuildsTheSkinnedModelAndPlaysItsClipsAtTheInstantsGiven) {
    CGameObjectSceneHost& host = m_engine.host;
    // A file that is not there and an empty name are both refused with null, so a caller has to
    // test the result before using it.
    EXPECT_EQ(nullptr, host.CreateMeshNode("missing.bdae"));
    EXPECT_EQ(nullptr, host.CreateMeshNode(""));
    IGameObjectNode* node = host.CreateMeshNode("unit.bdae");
    ASSERT_TRUE(node);
    IGameObjectNode* top = node->FindNode("top");
    ASSERT_TRUE(top);
    EXPECT_STREQ("top", top->GetName());
    // The lookup ignores case and returns the very same pointer for both spellings, so views may
    // be compared by address.
    EXPECT_EQ(top, node->FindNode("TOP")) << "one view per scene node";
    EXPECT_EQ(nullptr, node->FindNode("nobody"));
    ASSERT_GE(node->GetChildCount(), 1);
    EXPECT_TRUE(node->GetChild(0));
    // Indices outside the range on either side answer null. The child count itself is the first
    // index past the end, which catches an off-by-one in the bound.
    EXPECT_EQ(nullptr, node->GetChild(-1));
    EXPECT_EQ(nullptr, node->GetChild(node->GetChildCount()));

    SEvents events;
    std::unique_ptr<IAnimationPlayer> player(host.CreateAnimationPlayer("unit.bdae", node, &events));
    ASSERT_TRUE(player);
    // The clips come in the order of the sample table, with indices 0 to 3. Index 4 is the first
    // one past the end and gives null below.
    ASSERT_EQ(4, player->GetClipCount());
    for (int i = 0; i < 4; ++i) {
        const IAnimationPlayer::SClip* clip = player->GetClip(i);
        ASSERT_TRUE(clip);
        EXPECT_STREQ(kvwriters::SAMPLE_UNIT_CLIPS[i].name, clip->name);
        EXPECT_EQ(kvwriters::SAMPLE_UNIT_CLIPS[i].start, clip->start);
        EXPECT_EQ(kvwriters::SAMPLE_UNIT_CLIPS[i].end, clip->end);
    }
    EXPECT_EQ(nullptr, player->GetClip(4));
    // A model without clips gives no player.
    IGameObjectNode* still = host.CreateMeshNode("still.bdae");
    ASSERT_TRUE(still);
    // Null is the expected answer here, so there is no player to free. The node was handed out
    // with a reference for the caller, which the Drop on the next line gives back.
    EXPECT_EQ(nullptr, host.CreateAnimationPlayer("still.bdae", still, &events));
    still->Drop();

    // The pose is the instant's, whatever came before, and only once asked.
    scene::ISceneNode* joint = CGameObjectSceneHost::SceneNodeOf(top);
    ASSERT_TRUE(joint);
    // The instants jump back and forth, from 1600 to 500 and from 3900 to 0, so a player that
    // added up steps instead of sampling the given time would miss the expected positions.
    const struct {
        int ms;
        core::vector3df top;
    } poses[] = {
        {1600, {20, 0, 0}},  // walk: swayed to +x
        {500, {0, 0, -6}},   // idle: breathed out
        {1350, {0, 0, 0}},   // walk: through the middle
        {2500, {0, 30, 0}},  // attack: lunged
        {3900, {0, 0, -60}}, // death: sunk onto the base
        {0, {0, 0, 0}},
    };
    for (const auto& pose : poses) {
        // A position that no clip produces is planted first. It must survive SetInstant, which
        // only notes the time, and must be gone after Animate, which writes the pose. That keeps
        // the two halves of the call pair apart.
        joint->setPosition(core::vector3df(99, 99, 99));
        player->SetInstant(pose.ms);
        EXPECT_EQ(core::vector3df(99, 99, 99), joint->getPosition()) << pose.ms;
        player->Animate();
        const core::vector3df at = joint->getPosition();
        EXPECT_NEAR(pose.top.X, at.X, 0.01f) << pose.ms;
        EXPECT_NEAR(pose.top.Y, at.Y, 0.01f) << pose.ms;
        EXPECT_NEAR(pose.top.Z, at.Z, 0.01f) << pose.ms;
    }
    // The scene's own update never moves it: the component's clock rules.
    player->SetInstant(1600);
    player->Animate();
    scene::ISceneNode* root = CGameObjectSceneHost::SceneNodeOf(node);
    root->onAnimate(123456);
    EXPECT_NEAR(20.f, joint->getPosition().X, 0.01f);
    EXPECT_TRUE(events.seen.empty()) << "the sample has no events";

    // In the scene under the host's group, and out again.
    host.AttachToScene(node);
    EXPECT_EQ(host.GetGroup(), root->getParent());
    host.DetachFromScene(node);
    EXPECT_EQ(nullptr, root->getParent());

    // A held child view keeps the family: the model goes at the last drop,
    // out of the scene it still stands in.
    player.reset();
    // The player is released first, so it cannot be what keeps the model alive while references
    // are counted. The grab on the child then outlasts the drop of the root: the group still has
    // its one child, and loses it only when the child view is dropped too.
    host.AttachToScene(node);
    top->Grab();
    node->Drop();
    EXPECT_STREQ("top", top->GetName());
    EXPECT_EQ(1u, host.GetGroup()->getChildren().size());
    top->Drop();
    EXPECT_TRUE(host.GetGroup()->getChildren().empty());
}

// Checks which events a span of time reports. The cases together fix both ends of the span: the
// later end belongs to it, the earlier end does not, except at the start of the clip.
TEST_F(GameObjectSceneHostTest, ReportsEachEventOfTheSpansOnceWithTheClipsOpeningOne) {
    kvwriters::SStaticSceneFixture fixture;
    fixture.animated = true; // "walk" 0-1000: "step" at 0, "land" and "dust" at 500
    ASSERT_TRUE(kvtest::writeFile("app/native/data/walk.bdae", fixture.write().build()));
    IGameObjectNode* node = m_engine.host.CreateMeshNode("walk.bdae");
    ASSERT_TRUE(node);
    SEvents events;
    std::unique_ptr<IAnimationPlayer> player(m_engine.host.CreateAnimationPlayer("walk.bdae", node, &events));
    ASSERT_TRUE(player);
    typedef std::vector<std::string> Names;
    // The events at 500 show in the span 300 to 500 and not in 500 to 900, so neighbouring spans
    // never report an event twice. The event at 0 would be lost by that rule, hence the exception
    // for a span opening at the clip's start. The last row repeats the start and expects "step"
    // again: nothing is remembered between calls.
    const struct {
        int from, to;
        Names seen;
    } spans[] = {
        {0, 300, {"step"}}, {300, 500, {"land", "dust"}}, {500, 900, {}}, {900, 1000, {}}, {0, 100, {"step"}},
    };
    for (const auto& span : spans) {
        // The last two arguments are the bounds of the clip, 0 to 1000, against which a span's
        // start is recognised as the clip's opening. The list is emptied after every span so that
        // each is compared alone.
        player->ReportEvents(span.from, span.to, 0, 1000);
        EXPECT_EQ(span.seen, events.seen) << span.from << " to " << span.to;
        events.seen.clear();
    }
    player.reset();
    node->Drop();
}

// Each node is driven through the game's interface and then read back through the engine's own
// class behind it, so a call that the adapter swallowed would show as an unchanged engine node.
TEST_F(GameObjectSceneHostTest, ProceduralNodesAdaptTheGamesGeometryNodes) {
    CGameObjectSceneHost& host = m_engine.host;
    IBoxNode* box = host.CreateBoxNode();
    ASSERT_TRUE(box);
    box->Init();
    box->ChangeSize(core::vector3df(10, 20, 30));
    CBoxSceneNode* boxNode = dynamic_cast<CBoxSceneNode*>(CGameObjectSceneHost::SceneNodeOf(box));
    ASSERT_TRUE(boxNode);
    EXPECT_EQ(core::vector3df(10, 20, 30), boxNode->GetSize());
    box->SetPosition(core::vector3df(1, 2, 3));
    EXPECT_EQ(core::vector3df(1, 2, 3), boxNode->getPosition());

    ICylinderNode* cylinder = host.CreateCylinderNode();
    ASSERT_TRUE(cylinder);
    cylinder->Init();
    // The number of sectors is set before the number enabled, because the latter is limited by the
    // former: 20 are asked for, 8 exist, and 8 are enabled.
    cylinder->ChangeNoSectors(8);
    cylinder->SetNoSectorsEnabled(20);
    CCylinderSceneNode* cylinderNode =
        dynamic_cast<CCylinderSceneNode*>(CGameObjectSceneHost::SceneNodeOf(cylinder));
    ASSERT_TRUE(cylinderNode);
    EXPECT_EQ(8, cylinderNode->GetSectorCount());
    EXPECT_EQ(8, cylinderNode->GetEnabledSectorCount()) << "clamped to the sectors";

    IPlaneNode* plane = host.CreatePlaneNode();
    ASSERT_TRUE(plane);
    plane->Init();
    EXPECT_TRUE(dynamic_cast<CPlaneSceneNode*>(CGameObjectSceneHost::SceneNodeOf(plane)));
    host.AttachToScene(plane);
    EXPECT_EQ(host.GetGroup(), CGameObjectSceneHost::SceneNodeOf(plane)->getParent());
    plane->SetVisible(false);
    EXPECT_FALSE(plane->IsVisible());
    host.DetachFromScene(plane);

    // The beam of a laser object: the engine's laser node, without parent
    // until the object is put in the scene.
    IGameObjectNode* laser = host.CreateLaserNode();
    ASSERT_TRUE(laser);
    CLaserSceneNode* laserNode = dynamic_cast<CLaserSceneNode*>(CGameObjectSceneHost::SceneNodeOf(laser));
    ASSERT_TRUE(laserNode);
    EXPECT_FALSE(laserNode->getParent());
    laser->SetPosition(core::vector3df(4, 5, 6));
    EXPECT_EQ(core::vector3df(4, 5, 6), laserNode->getPosition());
    host.AttachToScene(laser);
    EXPECT_EQ(host.GetGroup(), laserNode->getParent());
    host.DetachFromScene(laser);
    // The braces need one common type for the loop, hence the casts to the base interface. Each
    // create call gave the test a reference, and this returns all four.
    for (IGameObjectNode* node : {static_cast<IGameObjectNode*>(box), static_cast<IGameObjectNode*>(cylinder),
                                  static_cast<IGameObjectNode*>(plane), laser})
        node->Drop();
}

// Searches depth first and tests the node itself before its children, so the first mesh in tree
// order wins; null means there is none below. It takes no reference for the caller, so the result
// is to be used only while the model is held.
IGameObjectNode* firstMesh(IGameObjectNode* node) {
    if (dynamic_cast<scene::IMeshSceneNode*>(CGameObjectSceneHost::SceneNodeOf(node)))
        return node;
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (IGameObjectNode* found = firstMesh(node->GetChild(i)))
            return found;
    return nullptr;
}

// Takes one mesh buffer through fading, a second material set and back. The material, technique
// and layer noted at the start are the yardstick for each return, since every change has to be
// undone completely.
TEST_F(GameObjectSceneHostTest, MaterialsSwitchSetsAndTheirLayersAndComeBack) {
    ASSERT_TRUE(kvtest::writeFile("app/native/data/fade.bdae", kvwriters::buildTransparencyMaterial()));
    CGameObjectSceneHost& host = m_engine.host;
    IGameObjectNode* node = host.CreateMeshNode("unit.bdae");
    ASSERT_TRUE(node);
    IGameObjectNode* mesh = firstMesh(node);
    ASSERT_TRUE(mesh) << "the skinned mesh below the model's root";
    // The second argument names a subtree to leave out. The model has this one mesh, so leaving it
    // out leaves nothing to collect, and the answer is null rather than an empty collection.
    EXPECT_EQ(nullptr, host.CollectMaterials(node, mesh)) << "the shadow's own meshes are left out";
    std::unique_ptr<IGameObjectMaterials> collected(host.CollectMaterials(node, nullptr));
    CSceneObjectMaterials* materials = dynamic_cast<CSceneObjectMaterials*>(collected.get());
    ASSERT_TRUE(materials);
    ASSERT_EQ(1u, materials->GetBufferCount());
    // The first index is the buffer and the second the material set. Set 0 holds the materials the
    // model came with; added sets are counted from 1.
    video::CMaterial* own = materials->GetMaterial(0, 0);
    ASSERT_TRUE(own);
    const u8 opaque = own->getTechnique();
    scene::ISceneNode* meshNode = CGameObjectSceneHost::SceneNodeOf(mesh);
    const s32 ownLayer = meshNode->getRenderingLayer();

    // Faded, the nodes draw in the layer asked for; back, in their own (the
    // techniques and the colour are the GL ES 2 renderer's: see the
    // screenshots).
    collected->EnableTransparency(0, video::SColor(255, 0, 0, 128), 7, false, false);
    EXPECT_EQ(7, meshNode->getRenderingLayer());
    collected->DisableTransparency(0);
    EXPECT_EQ(opaque, own->getTechnique());
    EXPECT_EQ(ownLayer, meshNode->getRenderingLayer());

    // A set from another file's material, cloned with the buffer's texture.
    EXPECT_FALSE(collected->AddMaterialSet("missing.bdae", "transparent", 3, true));
    // An unknown file and an unknown material name are both refused without leaving a trace: after
    // two failures and one success the set count is 2, the model's own set and the new one.
    EXPECT_FALSE(collected->AddMaterialSet("fade.bdae", "nothing", 3, true));
    ASSERT_TRUE(collected->AddMaterialSet("fade.bdae", "transparent", 3, true));
    ASSERT_EQ(2, materials->GetSetCount());
    video::CMaterial* added = materials->GetMaterial(0, 1);
    ASSERT_TRUE(added);
    EXPECT_NE(own, added);
    // Switching changes two things together, the material on the mesh buffer and the layer of the
    // node, here to the 3 given when the set was added. Both are checked again on the way back to
    // set 0.
    collected->SwitchToSet(1);
    const scene::IMeshSceneNode* drawn = dynamic_cast<const scene::IMeshSceneNode*>(meshNode);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(added, drawn->getMesh()->getMaterial(0).get());
    EXPECT_EQ(3, meshNode->getRenderingLayer());
    collected->SwitchToSet(0);
    EXPECT_EQ(own, drawn->getMesh()->getMaterial(0).get());
    EXPECT_EQ(ownLayer, meshNode->getRenderingLayer());
    collected->SwitchToSet(5);
    EXPECT_EQ(own, drawn->getMesh()->getMaterial(0).get()) << "no such set: nothing changes";
    // The collection goes before the model, whose nodes and materials it works on.
    collected.reset();
    node->Drop();
}

// Installs a host for a sample match's load, and takes it out after.
struct SInstalled {
    // The host is a static setting on the game objects, so it must be in place before a level
    // loads and builds its objects. The tests declare this after the engine and before the runner:
    // the runner and its objects then go first, the setting next, and the host itself last.
    explicit SInstalled(CGameObjectSceneHost& host) { CGameObject::SetHost(&host); }
    ~SInstalled() { CGameObject::SetHost(nullptr); }
};

// The sample effect library and the effect components built in the scene,
// as the program's start-up installs them.
struct SEffects {
    // A constructor cannot use the fatal assertions of GoogleTest, so the outcome is kept in a
    // flag that each test asserts; zero from the library means success. The resolver lets an
    // effect component find the engine's node behind a game object's node.
    explicit SEffects(scene::CSceneManager* scene) {
        const std::vector<unsigned char> bytes = kvwriters::WriteEffectsLibrary(kvwriters::SampleEffects());
        loaded = library.DeserializeBytes(bytes.data(), bytes.size()) == 0;
        CEffectComponent::Install(scene);
        CEffectComponent::SetNodeResolver(&CGameObjectSceneHost::SceneNodeOf);
    }
    // Both settings are static and would otherwise point at a scene that is gone. Declared after
    // the engine, this object is destroyed before it.
    ~SEffects() {
        CEffectComponent::Install(nullptr);
        CEffectComponent::SetNodeResolver(nullptr);
    }
    CEffectsManager library;
    bool loaded = false;
};

// What the level's frame update does for its entities' objects.
void animateObjects(CLevel& level, int dt) {
    // A bound entry can be without an object, which is skipped.
    for (const auto& bound : level.GetBoundObjects())
        if (bound.second)
            bound.second->Update(dt);
}

// The sample level loaded with the host installed: every entity's object
// has the host's model at its place, under the group the frame shows only
// while it draws, so a second frame of the same level draws each unit once.
TEST(LevelModelsOnALoadedLevel, TheFrameDrawsTheHostsModelOfEveryEntity) {
    kvtest::TempDataDir dir;
    CMatchRunner::SSetup setup;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 10, {10002, 10003}, {40, 40, 30}, setup, true));
    SEngine engine;
    SInstalled installed(engine.host);
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    // One tick runs and the objects are animated before the first frame, so that the frame has a
    // finished tick to draw and posed models to show.
    runner.Tick();
    animateObjects(*runner.GetLevel(), CMatchRunner::TICK_MS);
    ASSERT_TRUE(runner.GetLevel()->HasTickRun());
    kvlevel::addCamera(*engine.scene, core::vector3df(0, -2500, 5000), core::vector3df(0, 0, 0), 20000.f);
    CLevelRenderFrame frame;
    CLevelRenderFrame::SContext context;
    context.scene = engine.scene.get();
    context.driver = engine.driver.get();
    context.frameTimeMs = 33.f;
    frame.Render(*runner.GetLevel(), context);

    size_t entities = 0;
    // The manager's list can contain empty slots, so the live entities are counted here instead of
    // taking the list's size. That count must equal the number of models, which rules out both a
    // missing and a left-over one.
    for (const ManagedPtr<Entity>& entity : runner.GetGame()->m_entityManager->GetEntities()) {
        if (!entity)
            continue;
        ++entities;
        scene::ISceneNode* node = CLevelModels::GetNode(*runner.GetLevel(), entity->m_id);
        ASSERT_TRUE(node) << "entity " << entity->m_id;
        EXPECT_EQ(engine.host.GetGroup(), node->getParent());
        EXPECT_FLOAT_EQ(entity->m_position.X, node->getPosition().X);
        EXPECT_FLOAT_EQ(entity->m_position.Y, node->getPosition().Y);
        EXPECT_TRUE(node->getSceneNodeFromName("top")) << "the skinned model's joints";
    }
    EXPECT_GE(entities, 10u);
    EXPECT_EQ(entities, CLevelModels::GetCount(*runner.GetLevel()));
    EXPECT_FALSE(frame.GetModels().GetGroup()->isVisible()) << "the group is hidden after the frame";
    // The first frame's number of draws is the measure for the two frames below. The records are
    // cleared before each of them, so a unit drawn twice or not at all would change the number.
    const size_t draws = engine.driver->getDraws().size();
    EXPECT_GE(draws, entities);

    CLevelRenderFrame other;
    engine.driver->clearRecords();
    other.Render(*runner.GetLevel(), context);
    EXPECT_EQ(draws, engine.driver->getDraws().size()) << "the other frame draws each unit once";
    // A scene cleared under it gets the group back on the next frame.
    engine.scene->GetGlobalRoot()->removeAll();
    engine.driver->clearRecords();
    frame.Render(*runner.GetLevel(), context);
    EXPECT_EQ(draws, engine.driver->getDraws().size());
}

// The two unlit vertex-colour renderers the procedural nodes draw with,
// opaque and alpha-blended, as shaders without uniforms.
u16 buildUnlit(void*, video::IVideoDriver* driver, const char* effectName) {
    using namespace video;
    // The null pointer carries only its type, which selects the name table of the material types;
    // the table is then indexed by the enum values.
    const char* const* names = getStringsInternal((const E_MATERIAL_TYPE*)0);
    const bool blend = std::strcmp(effectName, names[EMT_UNLIT_NON_TEXTURED_BLEND]) == 0;
    // Every effect name other than the two unlit ones is turned down with the invalid id, so this
    // builder never supplies a renderer for a material it does not know.
    if (!blend && std::strcmp(effectName, names[EMT_UNLIT_NON_TEXTURED]) != 0)
        return CMaterialRendererManager::InvalidId;
    IShaderManager* shaders = driver->getShaderManager();
    boost::intrusive_ptr<IShader> shader(new kvtest::CFixedShader(shaders->getNextId(), effectName, {}));
    shaders->insert(effectName, shader);
    // Opaque and blended differ in nothing but this render state. Both get the same kind of shader
    // and a single technique, "Main", of one pass.
    const detail::renderpass::SRenderState state = blend ? kvtest::alphaBlendState() : detail::renderpass::SRenderState();
    return kvtest::makeRendererThroughProtocol(*driver->getMaterialRendererManager(), effectName, {},
                                               {{"Main", {{shader, state, {}}}}});
}

// The sample level's trigger box, built from its level record, never
// queues itself: the frame puts its opaque faces in the solid pass and its
// translucent ones, after them, in the transparent pass; a box out of the
// camera's view or hidden is not drawn.
TEST(LevelModelsOnALoadedLevel, TheFrameQueuesTheLevelsBoxInTheMaterialsPasses) {
    kvtest::TempDataDir dir;
    CMatchRunner::SSetup setup;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 2, {10002}, {40, 40, 30}, setup));
    SEngine engine;
    // The builder is registered before the level is loaded, so it is already there when the box
    // and its materials are built.
    engine.driver->getMaterialRendererManager()->setEffectBuilder(&buildUnlit, 0);
    SInstalled installed(engine.host);
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    runner.Tick();
    CGameObject* trigger = runner.GetLevel()->FindObject(kvwriters::SAMPLE_BOX_ID);
    ASSERT_TRUE(trigger);
    IBoxNode* body = dynamic_cast<IBoxNode*>(trigger->GetSceneNode());
    CBoxSceneNode* box = dynamic_cast<CBoxSceneNode*>(CGameObjectSceneHost::SceneNodeOf(body));
    ASSERT_TRUE(box);
    EXPECT_EQ(engine.host.GetGroup(), box->getParent());
    EXPECT_FLOAT_EQ(kvwriters::SampleBoxSize[2], box->getScale().Z) << "the trigger's size scales the unit box";
    const core::vector3df place(kvwriters::SampleBoxPlace[0], kvwriters::SampleBoxPlace[1], 0.f);
    scene::CCameraSceneNode* camera =
        kvlevel::addCamera(*engine.scene, place + core::vector3df(0, -600, 500), place, 20000.f);
    CLevelRenderFrame frame;
    CLevelRenderFrame::SContext context;
    context.scene = engine.scene.get();
    context.driver = engine.driver.get();
    context.frameTimeMs = 33.f;
    // The box's draws in the last frame: (position in the frame's draws,
    // index count, translucent).
    struct SBoxDraw {
        size_t at;
        u32 indices;
        bool translucent;
    };
    // Renders a fresh frame and picks out the box's draws. A draw counts when it uses one of the
    // box's two materials and has a stream of 24 vertices, four for each of six faces. List 0 is
    // the opaque one and list 1 the translucent one, and the result keeps the order of drawing.
    auto boxDraws = [&] {
        engine.driver->clearRecords();
        frame.Render(*runner.GetLevel(), context);
        std::vector<SBoxDraw> out;
        const auto& draws = engine.driver->getDraws();
        for (size_t i = 0; i < draws.size(); ++i)
            for (u32 list = 0; list < 2; ++list)
                if (draws[i].material == box->getMaterial(list).get() && draws[i].streamVertexCount == 24)
                    out.push_back({i, draws[i].indexCount, list == 1});
        return out;
    };
    std::vector<SBoxDraw> drawn = boxDraws();
    ASSERT_EQ(1u, drawn.size()) << "an opaque box draws its opaque list once";
    // Six faces of two triangles with three indices each make 36. Once one face turns translucent
    // below, the same 36 split into 30 for the five opaque faces and 6 for the other.
    EXPECT_EQ(36u, drawn[0].indices);
    EXPECT_FALSE(drawn[0].translucent);
    const auto& colours = engine.driver->getDraws()[drawn[0].at].colors;
    ASSERT_FALSE(colours.empty());
    // The record packs red in the highest byte, then green, then blue, so the shifts are 24, 16
    // and 8. The lowest byte is not compared.
    const u32 top = kvwriters::SAMPLE_BOX_TOP;
    EXPECT_EQ(top >> 24, colours[0].getRed()) << "face 0 wears the record's top colour";
    EXPECT_EQ(top >> 16 & 0xFF, colours[0].getGreen());
    EXPECT_EQ(top >> 8 & 0xFF, colours[0].getBlue());

    body->ChangeFaceColor(0, video::SColor(255, 255, 255, 128));
    drawn = boxDraws();
    ASSERT_EQ(2u, drawn.size()) << "the translucent top goes to the other list";
    EXPECT_FALSE(drawn[0].translucent);
    EXPECT_EQ(30u, drawn[0].indices);
    EXPECT_TRUE(drawn[1].translucent);
    EXPECT_EQ(6u, drawn[1].indices);
    const auto& all = engine.driver->getDraws();
    // Starts right after the translucent draw and runs to the end of the frame. The box's solid
    // material must not appear there, or an opaque face would be drawn over blended ones.
    for (size_t i = drawn[1].at + 1; i < all.size(); ++i)
        EXPECT_NE(box->getMaterial(0).get(), all[i].material) << "no solid draw after the transparent pass began";

    // The camera stands 600 before the box on the y axis and 500 above it. The new target lies
    // another 600 further away at the same height, so the view runs along negative y with the box
    // behind it.
    camera->setTarget(place + core::vector3df(0, -1200, 500));
    EXPECT_TRUE(boxDraws().empty()) << "behind the camera: culled";
    camera->setTarget(place);
    trigger->SetVisible(false);
    EXPECT_TRUE(boxDraws().empty()) << "hidden";
    trigger->SetVisible(true);
    // Both draws are back, which also shows that the translucent colour of face 0 outlasted the
    // hiding.
    EXPECT_EQ(2u, boxDraws().size());
}

// Named effects start on holders of the level's first pool: hung under the
// object's node of the name, or placed where asked without an object; a
// failed start gives its holder back.
TEST(LevelModelsOnALoadedLevel, TheHostStartsNamedEffectsOnTheLevelsHolders) {
    kvtest::TempDataDir dir;
    CMatchRunner::SSetup setup;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 2, {10002}, {40, 40, 30}, setup, true));
    SEngine engine;
    SEffects effects(engine.scene.get());
    ASSERT_TRUE(effects.loaded);
    SInstalled installed(engine.host);
    CMatchRunner runner;
    ASSERT_TRUE(runner.Load(setup));
    runner.Tick();
    CLevel& level = *runner.GetLevel();
    // Takes the first bound object that is not null; which unit it is does not matter, as they
    // share the sample model.
    CGameObject* unit = nullptr;
    for (const auto& bound : level.GetBoundObjects())
        unit = unit ? unit : bound.second;
    ASSERT_TRUE(unit && unit->GetSceneNode());
    scene::ISceneNode* model = CGameObjectSceneHost::SceneNodeOf(unit->GetSceneNode());
    scene::ISceneNode* joint = model->getSceneNodeFromName("top");
    ASSERT_TRUE(joint);
    CPool* holders = level.GetPool(CGameObjectSceneHost::EFFECT_HOLDER_POOL);
    ASSERT_TRUE(holders);
    // Looks through every slot of the pool up to its capacity, since holders in use need not lie
    // together. A slot counts only if its pool component is valid and its effect component bears
    // the name; null means that no holder shows the effect.
    auto holderShowing = [&](const char* name) -> const CEffectComponent* {
        for (uint32_t i = 0; i < holders->GetCapacity(); ++i) {
            CGameObject* holder = holders->At(i);
            CPoolComponent* pooled = holder ? dynamic_cast<CPoolComponent*>(holder->GetComponent(ECT_POOL)) : nullptr;
            const CEffectComponent* effect =
                holder ? dynamic_cast<const CEffectComponent*>(holder->GetComponent(ECT_BUILTIN_EFFECT)) : nullptr;
            if (pooled && pooled->IsValid() && effect && effect->GetEffectName() == name)
                return effect;
        }
        return nullptr;
    };
    // The count before the first start is the base for the comparisons, so holders already in use
    // by the level do not disturb them.
    const uint32_t used = holders->GetUsed();

    ASSERT_TRUE(CGameObjectSceneHost::StartEffect(level, unit, "explosion", "top", core::vector3df()));
    EXPECT_EQ(used + 1, holders->GetUsed());
    EXPECT_TRUE(unit->HasLinkedEffect("explosion"));
    const CEffectComponent* explosion = holderShowing("explosion");
    ASSERT_TRUE(explosion);
    ASSERT_EQ(2u, explosion->GetNodes().size());
    for (CFpsParticleSystemSceneNode* node : explosion->GetNodes()) {
        EXPECT_EQ(joint, node->getParent()) << "under the node of the name";
        EXPECT_TRUE(node->isVisible());
    }
    // A node name the model lacks: the model itself.
    ASSERT_TRUE(CGameObjectSceneHost::StartEffect(level, unit, "muzzle_flash", "barrel", core::vector3df()));
    const CEffectComponent* flash = holderShowing("muzzle_flash");
    ASSERT_TRUE(flash && !flash->GetNodes().empty());
    EXPECT_EQ(model, flash->GetNodes()[0]->getParent());
    // No object: at the position given.
    ASSERT_TRUE(CGameObjectSceneHost::StartEffect(level, nullptr, "smoke", "", core::vector3df(10, 20, 30)));
    const CEffectComponent* smoke = holderShowing("smoke");
    ASSERT_TRUE(smoke && !smoke->GetNodes().empty());
    EXPECT_EQ(core::vector3df(10, 20, 30), smoke->GetNodes()[0]->getPosition());
    const uint32_t started = holders->GetUsed();
    // Three effects were started, each on a holder of its own, whether tied to an object or not.
    EXPECT_EQ(used + 3, started);

    // Refusals give nothing out, or give the holder back.
    EXPECT_FALSE(CGameObjectSceneHost::StartEffect(level, unit, "explosion", "", core::vector3df()))
        << "shown already";
    EXPECT_FALSE(CGameObjectSceneHost::StartEffect(level, unit, "no_such_effect", "", core::vector3df()));
    EXPECT_FALSE(CGameObjectSceneHost::StartEffect(level, unit, "", "", core::vector3df()));
    level.SetSkippingCinematic(true);
    EXPECT_FALSE(CGameObjectSceneHost::StartEffect(level, nullptr, "smoke", "", core::vector3df()));
    level.SetSkippingCinematic(false);
    // The pools are updated with a step of zero, so no time passes for the three running effects,
    // and the count read next must be the one from before the refusals.
    level.UpdatePools(0);
    EXPECT_EQ(started, holders->GetUsed());
}

// The same match, its armies marching and some of them dying, headless and through the host with its
// objects animated every tick and their effects (the death clips' explosions) built and run: the host
// only reads the match.
TEST(LevelModelsOnALoadedLevel, TheHostLeavesTheMatchsStateHashesAsTheHeadlessRunnersAre) {
    kvtest::TempDataDir dir;
    CMatchRunner::SSetup setup;
    ASSERT_TRUE(kvlevel::writeSampleLevel(16, 12, {10002, 10003}, {40, 40, 30}, setup, true));
    CCommandScript script;
    ASSERT_TRUE(script.Parse("1 attack player:1 300 300\n1 attack player:2 -300 -300\n"));
    // The deaths come at tick 40, which leaves 110 ticks for the death clips and the effects they
    // start.
    const int ticks = 150;
    std::set<std::string> played;
    bool exploded = false;
    // The lambda below is written before an engine exists, so it reaches the engine through this
    // pointer. It is null during the headless run, where no branch touches it.
    SEngine* current = nullptr;
    size_t boxDraws = 0;
    // Plays the match once and hands its results back through the parameters: the lambda must
    // return void for ASSERT_TRUE to be allowed in it. Both runs share this code, and everything
    // that concerns drawing hangs on the host being given, so the host is the one difference
    // between them.
    auto play = [&](CGameObjectSceneHost* host, std::vector<uint64_t>& hashes, int& deaths) {
        CMatchRunner runner;
        ASSERT_TRUE(runner.Load(setup));
        CLevelRenderFrame frame;
        CLevelRenderFrame::SContext context;
        if (host) {
            kvlevel::addCamera(*current->scene, core::vector3df(0, -2500, 5000), core::vector3df(0, 0, 0), 20000.f);
            context.scene = current->scene.get();
            context.driver = current->driver.get();
            context.frameTimeMs = float(CMatchRunner::TICK_MS);
        }
        runner.SetScript(script);
        size_t start = 0;
        for (const ManagedPtr<Entity>& entity : runner.GetGame()->m_entityManager->GetEntities())
            start += entity ? 1 : 0;
        for (int tick = 0; tick < ticks; ++tick) {
            // Two of each army fall, the same ones in both runs.
            if (tick == 40) {
                int killed = 0;
                // The first four live entities in the manager's order are taken. The increment
                // stands inside the condition and is never zero there, so it counts without
                // deciding anything. Both runs load the same setup, so the victims match as long
                // as the matches have not diverged.
                for (const ManagedPtr<Entity>& entity : runner.GetGame()->m_entityManager->GetEntities())
                    if (entity && killed < 4 && ++killed)
                        ActionDeath::Give(*entity, true);
            }
            runner.Tick();
            if (host) {
                // The order follows a running program: the tick, the objects' animation, the pools
                // with their effects, the scene, then the frame. All of it happens before the hash
                // of this tick is taken, so a change the host made to the match would show at
                // once.
                animateObjects(*runner.GetLevel(), CMatchRunner::TICK_MS);
                for (const auto& bound : runner.GetLevel()->GetBoundObjects()) {
                    IAnimationComponent* animation = bound.second ? bound.second->GetAnimation() : nullptr;
                    const SAnimationController* controller = animation ? animation->GetController() : nullptr;
                    // The controller's clip is compared with each sample clip by id, and a
                    // negative id is ruled out first so that it is never taken for a clip. The set
                    // gathers the names over the whole run, however often a clip plays.
                    for (const kvwriters::SSampleClip& clip : kvwriters::SAMPLE_UNIT_CLIPS)
                        if (controller && controller->clipId >= 0 && controller->clipId == animation->FindClip(clip.name))
                            played.insert(clip.name);
                    // Once true it stays true, because a link to the effect may be gone again by
                    // the end of the run.
                    exploded = exploded || (bound.second && bound.second->HasLinkedEffect("explosion"));
                }
                runner.GetLevel()->UpdatePools(CMatchRunner::TICK_MS);
                // The scene wants the absolute time, while the pools above want the step: the
                // first tick passes one tick's length, the second passes two.
                current->scene->getRootSceneNode()->onAnimate(unsigned(tick + 1) * CMatchRunner::TICK_MS);
                // Drawn as the program draws it, the level's box with it.
                frame.Render(*runner.GetLevel(), context);
            }
            hashes.push_back(runner.Hash());
        }
        if (host) {
            const CGameObject* trigger = runner.GetLevel()->FindObject(kvwriters::SAMPLE_BOX_ID);
            const scene::ISceneNode* box = trigger ? CGameObjectSceneHost::SceneNodeOf(trigger->GetSceneNode()) : nullptr;
            // The driver's records are not cleared during the run, so this counts the box's opaque
            // draws over all frames. It has to happen here, while the runner still owns the level
            // and the box.
            for (const auto& draw : current->driver->getDraws())
                boxDraws += box && draw.material == box->getMaterial(0).get() && draw.streamVertexCount == 24;
        }
        size_t left = 0;
        for (const ManagedPtr<Entity>& entity : runner.GetGame()->m_entityManager->GetEntities())
            left += entity ? 1 : 0;
        deaths = int(start) - int(left);
    };
    std::vector<uint64_t> headless, hosted;
    int headlessDeaths = 0, hostedDeaths = 0;
    // The headless run comes first, with no host installed and no engine built, and so gives
    // hashes that nothing from the drawing side can have touched.
    play(nullptr, headless, headlessDeaths);
    {
        // The block ends the lives in the right order: the host is taken out of the game objects,
        // then the effects are uninstalled, and the engine goes last. The runner is already gone
        // by then, as it lives inside the lambda.
        SEngine engine;
        engine.driver->getMaterialRendererManager()->setEffectBuilder(&buildUnlit, 0);
        SEffects effects(engine.scene.get());
        ASSERT_TRUE(effects.loaded);
        SInstalled installed(engine.host);
        current = &engine;
        play(&engine.host, hosted, hostedDeaths);
        current = nullptr;
    }
    // The lengths are compared before the loop indexes both lists by the first one's size. The
    // loop stops at the first tick that differs, which is where a search for the cause has to
    // begin.
    ASSERT_EQ(headless.size(), hosted.size());
    for (size_t i = 0; i < headless.size(); ++i)
        ASSERT_EQ(headless[i], hosted[i]) << "tick " << i + 1;
    EXPECT_EQ(headlessDeaths, hostedDeaths);
    // This and the two checks after it make sure the hosted run really drew, animated and exploded
    // something. Without them equal hashes could also come from a host that did nothing.
    EXPECT_GT(boxDraws, 0u) << "the level's box was drawn";
    // The sample's units see one another and fight: the attack clip too.
    EXPECT_EQ((std::set<std::string>{"attack", "death", "idle", "walk"}), played) << "the clips played on the scene";
    EXPECT_TRUE(exploded) << "the death clips started their explosions";
}

} // namespace
