// The database handle: lookups by id and mask, animation queries with their
// compatibility groups, rest values per channel type, and the reference a
// handle keeps on its file (auto-unload when the last one goes).

#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CImage.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/animation/CTextureTransformEx.h"
#include "quarn/collada/animation/CVisibilityEx.h"
#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/collada/animation/materialTracks.h"
#include "quarn/collada/animation/sceneNodeTracks.h"
#include "quarn/scene/CEmptySceneNode.h"
#include "quarn/io/CFileSystem.h"
#include "support/CCaptureLogger.h"
#include "support/TempDataDir.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::ColladaDbWriter;
using kvwriters::SStaticSceneFixture;

namespace {

typedef std::vector<unsigned char> Bytes;

struct SChannelCase {
    const char* id;
    const char* target;
    u32 type;
    u32 component;
    const char* subTarget; // named types only
};

// Five animations over distinct channel kinds, and one id ("shared") used
// by an image, a material, a geometry and a clip, so that only the mask
// decides which one find returns. Node n0 has a child n1.
Bytes lookupDatabase() {
    static const SChannelCase Channels[] = {
        {"a-pos", "n0", 1, 0, 0},       {"a-rot", "n0", 5, 0, 0},  {"a-mat", "mat", 88, 0, "Diffuse"},
        {"a-col", "lamp", 16, 2, 0},    {"a-vis", "n0", 20, 0, 0},
    };
    ColladaDbWriter db;
    const u32 count = sizeof(Channels) / sizeof(Channels[0]);
    const uint32_t animations = db.library(ColladaDbWriter::ANIMATIONS, count, 32);
    for (u32 i = 0; i < count; ++i) {
        const uint32_t a = animations + 32 * i;
        db.text(a, Channels[i].id);
        const uint32_t channel = db.array(1, 16);
        db.text(channel + 4, Channels[i].target);
        db.u32(channel + 8, Channels[i].type);
        if (Channels[i].subTarget)
            db.text(channel + 12, Channels[i].subTarget);
        else
            db.u32(channel + 12, Channels[i].component);
        db.counted(a + 12, 1, channel);
    }
    const uint32_t clip = db.library(ColladaDbWriter::CLIPS, 1, 12);
    db.text(clip, "shared");
    const uint32_t image = db.library(ColladaDbWriter::IMAGES, 1, 20);
    db.text(image, "shared");
    db.text(image + 8, "shared.png");
    db.u32(image + 12, 2); // no texture for this kind
    const uint32_t material = db.library(ColladaDbWriter::MATERIALS, 1, 36);
    db.text(material, "shared");
    db.text(material + 12, "#fx");
    db.u32(material + 24, 0xFFFFFFFFu);
    const uint32_t geometry = db.library(ColladaDbWriter::GEOMETRIES, 1, 16);
    db.text(geometry, "shared");
    db.u32(geometry + 8, 1); // not built: no mesh
    const uint32_t scene = db.library(ColladaDbWriter::VISUAL_SCENES, 1, 16);
    db.text(scene, "vs");
    const uint32_t node = db.array(1, 80), child = db.array(1, 80);
    db.counted(scene + 8, 1, node);
    db.text(node, "n0");
    db.text(child, "n1");
    db.counted(node + 56, 1, child);
    return db.build();
}

// The static scene with its animation and morph, and a light "lamp".
Bytes defaultsDatabase() {
    SStaticSceneFixture fixture;
    fixture.animated = true;
    fixture.morphed = true;
    ColladaDbWriter db = fixture.write();
    const uint32_t light = db.library(ColladaDbWriter::LIGHTS, 1, 24);
    db.text(light, "lamp");
    for (u32 c = 0; c < 4; ++c)
        db.u8(light + 12 + c, 10 * (c + 1));
    const uint32_t parameters = db.array(1, 20);
    db.pointer(light + 20, parameters);
    return db.build();
}

class ColladaDatabaseTest : public kvtest::TempDataDirTest {
protected:
    ColladaDatabaseTest() : m_fs(new io::CFileSystem()) {
        m_fs->grab();
        m_manager = new CResFileManager(m_fs);
    }
    ~ColladaDatabaseTest() override {
        m_manager->drop();
        m_fs->drop();
    }
    static void put(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(kvtest::writeFile("app/native/data/" + name, bytes));
    }
    static const char* idOf(const db::SAnimationRecord& animation) { return animation ? animation.id() : "none"; }

    io::CFileSystem* m_fs;
    CResFileManager* m_manager;
};

TEST_F(ColladaDatabaseTest, FindSearchesTheMaskedLibrariesInOrder) {
    put("lookup.bdae", lookupDatabase());
    const CColladaDatabase database("lookup.bdae");
    ASSERT_TRUE(database.isValid());
    const struct {
        u32 mask;
        u32 foundIn; // the mask afterwards
        db::E_LIBRARY library;
    } cases[] = {
        {CColladaDatabase::EFM_MATERIALS | CColladaDatabase::EFM_GEOMETRIES, CColladaDatabase::EFM_MATERIALS,
         db::EL_MATERIALS},
        {CColladaDatabase::EFM_GEOMETRIES, CColladaDatabase::EFM_GEOMETRIES, db::EL_GEOMETRIES},
        {0xFFu, CColladaDatabase::EFM_CLIPS, db::EL_CLIPS},
        {CColladaDatabase::EFM_IMAGES | CColladaDatabase::EFM_VISUAL_SCENES, CColladaDatabase::EFM_IMAGES,
         db::EL_IMAGES},
    };
    for (const auto& c : cases) {
        u32 mask = c.mask;
        const SRecord found = database.find("shared", mask);
        EXPECT_EQ(mask, c.foundIn) << c.mask;
        EXPECT_EQ(found.data, database.getDatabaseImage()->getLibrary(c.library)[0].data) << c.mask;
    }
    // Nothing found: null, and the mask stays as it was.
    u32 mask = CColladaDatabase::EFM_EFFECTS | CColladaDatabase::EFM_CONTROLLERS;
    EXPECT_FALSE(database.find("shared", mask));
    EXPECT_EQ(mask, u32(CColladaDatabase::EFM_EFFECTS | CColladaDatabase::EFM_CONTROLLERS));
    mask = 0xFF;
    EXPECT_FALSE(database.find("Shared", mask)) << "ids compare exactly";

    // Nodes: depth first in the first visual scene, or inside one subtree.
    const db::SNodeRecord n0 = database.getNode("n0"), n1 = database.getNode("n1");
    ASSERT_TRUE(n0 && n1);
    EXPECT_EQ(database.getNode("n1", n0).data, n1.data);
    EXPECT_EQ(database.getNode("n0", n0).data, n0.data);
    EXPECT_FALSE(database.getNode("n0", n1));
    EXPECT_FALSE(database.getNode("vs"));
}

TEST_F(ColladaDatabaseTest, AnimationLookupFollowsTheCompatibilityGroups) {
    put("lookup.bdae", lookupDatabase());
    const CColladaDatabase database("lookup.bdae");
    ASSERT_TRUE(database.isValid());
    const struct {
        const char* target;
        u32 type;
        u8 component;
        const char* found;
    } cases[] = {
        // Position and its components are one group, components ignored.
        {"n0", 1, 0, "a-pos"},
        {"n0", 3, 0, "a-pos"},
        {"n0", 4, 7, "a-pos"},
        // Rotation answers the last rotation angle, not the others.
        {"n0", 5, 0, "a-rot"},
        {"n0", 9, 0, "a-rot"},
        {"n0", 6, 0, "none"},
        {"n0", 8, 0, "none"},
        // Blendable material parameters, and the catch-all type.
        {"mat", 88, 0, "a-mat"},
        {"mat", 91, 0, "a-mat"},
        {"mat", 256, 0, "a-mat"},
        {"mat", 86, 0, "none"},
        {"mat", 92, 0, "none"},
        // Any other type: itself and the same component byte.
        {"lamp", 16, 2, "a-col"},
        {"lamp", 16, 1, "none"},
        {"n0", 20, 0, "a-vis"},
        {"n0", 10, 0, "none"},
        // Targets compare exactly.
        {"N0", 1, 0, "none"},
        {"n1", 1, 0, "none"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(idOf(database.getAnimation(c.target, c.type, c.component)), c.found)
            << c.target << " type " << c.type << " component " << int(c.component);
    EXPECT_TRUE(CColladaDatabase::areChannelsCompatible(256, 0, 89, 0));
    EXPECT_TRUE(CColladaDatabase::areChannelsCompatible(256, 3, 256, 3));
    EXPECT_FALSE(CColladaDatabase::areChannelsCompatible(256, 3, 256, 4));

    // By sub-target name: the exact type, the name ignoring case.
    EXPECT_STREQ(idOf(database.getAnimation("mat", 88, "diffuse")), "a-mat");
    EXPECT_STREQ(idOf(database.getAnimation("mat", 89, "Diffuse")), "none");
    EXPECT_STREQ(idOf(database.getAnimation("mat", 88, "specular")), "none");

    // The animation another database has for the same channel.
    put("other.bdae", lookupDatabase());
    const CColladaDatabase other("other.bdae");
    const db::SAnimationRecord rotation = database.getAnimation("a-rot");
    const db::SAnimationRecord blend = other.getBlendableAnimation(rotation);
    ASSERT_TRUE(blend);
    EXPECT_EQ(blend.data, other.getAnimation("a-rot").data);
    EXPECT_FALSE(other.getBlendableAnimation(db::SAnimationRecord()));
}

TEST_F(ColladaDatabaseTest, DefaultValuesPerChannelType) {
    put("scene.bdae", defaultsDatabase());
    const CColladaDatabase database("scene.bdae");
    ASSERT_TRUE(database.isValid());
    const db::SNodeRecord node = database.getNode("n0");
    const db::SLightRecord light = database.getLight("lamp");
    ASSERT_TRUE(node && light);
    const struct {
        const char* target;
        u32 type;
        u8 component;
        const u8* expected; // null: no rest value
    } cases[] = {
        {"n0", 1, 0, node.data + 12},   {"n0", 3, 0, node.data + 12},  {"n0", 5, 0, node.data + 24},
        {"n0", 8, 0, node.data + 24},   {"n0", 10, 0, node.data + 40}, {"n0", 12, 0, node.data + 40},
        {"n0", 20, 0, node.data + 52},  {"lamp", 16, 0, light.data + 12},
        {"missing", 1, 0, 0},           {"n0", 16, 0, 0},              {"n0", 30, 0, 0},
        {"morph", 14, 1, 0}, // one target only
    };
    for (const auto& c : cases) {
        const void* value = &c;
        EXPECT_EQ(database.getDefaultValue(c.target, c.type, value, c.component), c.expected != 0) << c.type;
        EXPECT_EQ(value, c.expected) << c.target << " type " << c.type;
    }
    // Values read through the addresses: the node's position, the morph's weight.
    const void* value = 0;
    ASSERT_TRUE(database.getDefaultValue("n0", 2, value));
    EXPECT_EQ(node.position(0), 1.0f);
    EXPECT_EQ(static_cast<const u8*>(value), node.data + 12);
    ASSERT_TRUE(database.getDefaultValue("morph", 14, value, 0));
    float weight = 0;
    std::memcpy(&weight, value, 4);
    EXPECT_EQ(weight, 0.5f);
    EXPECT_EQ(*static_cast<const u8*>(
                  (database.getDefaultValue("lamp", 16, value), value)),
              10);
    // The forms by animation read its first channel.
    const db::SAnimationRecord move = database.getAnimation("n0-move");
    ASSERT_TRUE(database.getDefaultValue(move, value));
    EXPECT_EQ(value, node.data + 12);

    // Material parameters have none; a named parameter of the material is
    // reported (the very string, not an equal text), a missing material warned.
    CCaptureLogger log;
    const db::SMaterialRecord material = database.getMaterial("mat");
    const char* parameter = material.setParameters()[0].text(0);
    const std::string copy(parameter);
    EXPECT_FALSE(database.getDefaultValue("mat", 86, value, 0, copy.c_str()));
    EXPECT_FALSE(log.contains("SetParam Default Values"));
    EXPECT_FALSE(database.getDefaultValue("mat", 86, value, 0, parameter));
    EXPECT_EQ(value, nullptr);
    EXPECT_TRUE(log.contains("TODO - SetParam Default Values", ELL_INFORMATION));
    EXPECT_FALSE(database.getDefaultValue("nope", 86, value, 0, parameter));
    EXPECT_TRUE(log.contains("Material \"nope\" not found.", ELL_WARNING));
}

TEST_F(ColladaDatabaseTest, SegmentsClipsAndMorphTargets) {
    put("scene.bdae", defaultsDatabase());
    const CColladaDatabase database("scene.bdae");
    ASSERT_TRUE(database.isValid());
    const s32 times[] = {0, 1999, 2000, 50000, -5};
    for (s32 t : times) {
        const db::SSegmentRecord segment = database.getAnimationSegment(t);
        ASSERT_TRUE(segment) << t;
        EXPECT_EQ(segment.start(), 0) << t;
    }
    EXPECT_EQ(database.getAnimationClipLibrary().count, 2u);
    EXPECT_STREQ(database.getAnimationClip("run").name(), "run");

    const db::SControllerRecord morph = database.getController("morph");
    ASSERT_TRUE(morph);
    EXPECT_EQ(database.getMorphTarget(morph.morph(), 0).data, database.getGeometry("box").data);
    EXPECT_FALSE(database.getMorphTarget(morph.morph(), 1));

    // Sampler parameters of the effect and the material name image 0.
    const db::SNewParamRecord effectParameter = [&] {
        db::SNewParamRecord p;
        static_cast<SRecord&>(p) = database.getEffect("fx").profile(db::SEffectRecord::EP_GLES2).parameters()[0];
        return p;
    }();
    EXPECT_EQ(database.getSamplerImage(effectParameter, 0).data, database.getImage("tex").data);
    EXPECT_EQ(database.getMaterialEffect(0).data, database.getEffect("fx").data);
    EXPECT_FALSE(database.getMaterialEffect(1));
    EXPECT_EQ(database.getAnimationTrack(0), CColladaDatabase::getAnimationTrackEx(database.getAnimation(0u)));
    EXPECT_NE(database.getAnimationTrack(0), nullptr);

    // Without segments: none.
    put("lookup.bdae", lookupDatabase());
    EXPECT_FALSE(CColladaDatabase("lookup.bdae").getAnimationSegment(0));
}

// Byte keys are one byte a component: a light colour and a byte-colour
// material parameter whose values end the key-data chunk load, and their
// keys interpolate (half way from 0 to 255 is 127).
TEST_F(ColladaDatabaseTest, ByteKeysEndingTheKeyDataLoadAndInterpolate) {
    const struct {
        const char* id;
        const char* target;
        u32 type;
        u32 components;
    } cases[] = {{"lamp-color", "lamp", 16, 3}, {"mat-diffuse", "mat", 86, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        kvwriters::SAnimationRecipe bytes;
        bytes.id = c.id;
        kvwriters::SAnimationChannel channel;
        channel.target = c.target;
        channel.type = c.type;
        if (c.type == 86)
            channel.parameter = "Diffuse";
        bytes.channels.push_back(channel);
        bytes.times.push_back({0, 1000});
        bytes.values.push_back(std::vector<float>(c.components, 0.0f));
        bytes.values[0].resize(2 * c.components, 255.0f);
        bytes.components = c.components;
        bytes.componentType = 1;
        SStaticSceneFixture fixture;
        fixture.animated = true;
        fixture.animations = {bytes};
        // The key data in a chunk of its own: the values end what it holds.
        fixture.segments.resize(1);
        fixture.segments[0].end = 2000;
        fixture.segments[0].chunk = true;
        const std::string name = std::string(c.id) + ".bdae";
        put(name, fixture.write().build());
        const CColladaDatabase database(name.c_str());
        ASSERT_TRUE(database.isValid());
        const SAnimationAccessor accessor(database.getAnimation(0u), database.getAnimationTrack(0),
                                          database.getAnimationSegment(500).embeddedData());
        ASSERT_TRUE(accessor.isValid());
        u8 value[4] = {1, 1, 1, 1};
        s32 hint = 0;
        accessor.getValue(500, value, hint, true);
        for (u32 k = 0; k < c.components; ++k)
            EXPECT_EQ(127, value[k]) << k;
    }
}

TEST_F(ColladaDatabaseTest, TheLastHandleUnloadsTheFileWithAutoUnload) {
    put("scene.bdae", defaultsDatabase());
    for (bool autoUnload : {true, false}) {
        SCOPED_TRACE(autoUnload ? "auto-unload" : "kept");
        m_manager->setAutoUnload(autoUnload);
        {
            CColladaDatabase first("scene.bdae");
            ASSERT_TRUE(first.isValid());
            CResFile* file = first.getResFile();
            EXPECT_EQ(file->getReferenceCount(), 2);
            CColladaDatabase copy(first), assigned;
            assigned = copy;
            assigned = assigned;
            EXPECT_EQ(file->getReferenceCount(), 4);
            EXPECT_EQ(copy.getFactory(), &CColladaDatabase::DefaultFactory);
            // A path relative to the file's folder gives the same file.
            CColladaDatabase relative(first, "scene.bdae");
            EXPECT_EQ(relative.getResFile(), file);
        }
        EXPECT_EQ(m_manager->getFileCount(), autoUnload ? 0u : 1u);
        m_manager->unloadAll();
    }

    // A missing file: no file, nothing mapped, lookups answer null.
    m_manager->setAutoUnload(true);
    const CColladaDatabase missing("missing.bdae");
    EXPECT_FALSE(missing.isValid());
    EXPECT_EQ(missing.getVersion(), nullptr);
    u32 mask = 0xFF;
    EXPECT_FALSE(missing.find("n0", mask));
    EXPECT_EQ(m_manager->getFileCount(), 0u);
}

TEST_F(ColladaDatabaseTest, BuildingFromAFileKeepsAutoUnloadOffAndWhatIsBuiltHoldsTheFile) {
    put("scene.bdae", defaultsDatabase());
    m_manager->setAutoUnload(true);
    bool flagDuringBuild = true;
    CImage* image = CColladaDatabase::buildFromFile("scene.bdae", 0, [&](CColladaDatabase& database) {
        flagDuringBuild = m_manager->getAutoUnload();
        EXPECT_EQ(database.getFactory(), &CColladaDatabase::DefaultFactory);
        return database.constructImage("tex");
    });
    EXPECT_FALSE(flagDuringBuild);
    EXPECT_TRUE(m_manager->getAutoUnload());
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->getName(), "tex");
    EXPECT_EQ(m_manager->getFileCount(), 1u) << "the image's handle keeps the file";
    image->drop();
    EXPECT_EQ(m_manager->getFileCount(), 0u);

    // Nothing built: the temporary handle was the last, the file goes.
    const u32 images = CColladaDatabase::buildFromFile(
        "scene.bdae", 0, [](CColladaDatabase& database) { return database.getDatabaseImage()->getLibrary(db::EL_IMAGES).count; });
    EXPECT_EQ(images, 1u);
    EXPECT_EQ(m_manager->getFileCount(), 0u);
    // A file that cannot be had gives the default result without building.
    bool built = false;
    EXPECT_EQ(CColladaDatabase::buildFromFile("missing.bdae", 0, [&](CColladaDatabase&) { built = true; return 7; }), 0);
    EXPECT_FALSE(built);
}

TEST_F(ColladaDatabaseTest, EmitterShapesComeFromTheNamedNodesFirstInstance) {
    const struct {
        u32 kind;
        const char* url; // null: no shape record
    } emitters[] = {{2, "#n0"}, {1, "#n0"}, {2, "#nowhere"}, {2, 0}, {2, ""}};
    const u32 count = sizeof(emitters) / sizeof(emitters[0]);
    ColladaDbWriter db = SStaticSceneFixture().write();
    const uint32_t first = db.library(ColladaDbWriter::EMITTERS, count, 144);
    for (u32 i = 0; i < count; ++i) {
        const uint32_t emitter = first + 144 * i;
        db.text(emitter, "e" + std::to_string(i));
        db.u32(emitter + 80, emitters[i].kind);
        if (emitters[i].url) {
            const uint32_t shape = db.array(1, 8);
            db.text(shape, emitters[i].url);
            db.pointer(emitter + 84, shape);
        }
    }
    put("emitters.bdae", db.build());
    const CColladaDatabase database("emitters.bdae");
    ASSERT_TRUE(database.isValid());
    const SRecord instance = database.getNode("n0").instances()[0];
    EXPECT_EQ(database.getEmitterShape(0).data, instance.data);
    EXPECT_EQ(database.getEmitterShape(0).kind(), u32(db::EIK_GEOMETRY));
    for (u32 i = 1; i < count; ++i)
        EXPECT_FALSE(database.getEmitterShape(i)) << i;
}

// The loading pass gives every animation its shared track, and the clip's
// key data plays through it onto a node.
TEST_F(ColladaDatabaseTest, LoadingFillsEveryAnimationsTrack) {
    SStaticSceneFixture fixture;
    fixture.animated = true;
    fixture.animations = kvwriters::trackKindsSample();
    put("kinds.bdae", fixture.write().build());
    const CColladaDatabase database("kinds.bdae");
    ASSERT_TRUE(database.isValid());
    const struct {
        const char* id;
        IAnimationTrackEx* track;
    } expected[] = {
        {"n0-position", track::CSceneNodePositionTrack<f32>::getInstance()},
        {"n0-rotation", track::CSceneNodeRotationTrack<s16>::getInstance()},
        {"n0-angle", track::CSceneNodeRotationAngleTrack<s8>::getInstance()},
        {"n0-scale-y", track::CSceneNodeScaleYTrack<f32>::getInstance()},
        {"n0-visibility", &CVisibilityEx::s_Instance},
        {"lamp-color", track::CLightColorTrack::getInstance()},
        {"mat-diffuse", track::CMaterialParameterTrack<u8, 4, -1>::getInstance()},
        {"mat-shininess", track::CMaterialParameterTrack<f32, 1, 0>::getInstance()},
        {"mat-texture", &CTextureTransformEx::s_Instance},
    };
    const u32 count = sizeof(expected) / sizeof(expected[0]);
    ASSERT_EQ(count, database.getDatabaseImage()->getLibrary(db::EL_ANIMATIONS).count);
    for (u32 i = 0; i < count; ++i) {
        EXPECT_STREQ(expected[i].id, database.getAnimation(i).id());
        EXPECT_EQ(expected[i].track, database.getAnimationTrack(i)) << expected[i].id;
    }
    EXPECT_STREQ("walk", database.getAnimationClip(0u).name());

    // The position clip at 1500 ms: halfway from (1, 2, 3) to (2, 4, 6).
    scene::CEmptySceneNode* node = new scene::CEmptySceneNode(-1);
    const db::SSegmentRecord segment = database.getAnimationSegment(1500);
    ASSERT_TRUE(segment.isEmbedded());
    const SAnimationAccessor position(database.getAnimation("n0-position"), database.getAnimationTrack(0),
                                      segment.embeddedData());
    ASSERT_TRUE(position.isValid());
    s32 hint = 0;
    position.applyValue(1500, node, hint, true);
    EXPECT_EQ(core::vector3df(1.5f, 3, 4.5f), node->getPosition());
    EXPECT_EQ(1, hint);
    // The 16-bit rotation: a quarter turn about z at 1000 ms.
    const SAnimationAccessor rotation(database.getAnimation("n0-rotation"), database.getAnimationTrack(1),
                                      segment.embeddedData());
    rotation.applyValue(1000, node, hint, true);
    EXPECT_TRUE(node->getRotation().equals(core::quaternion(0, 0, 23170.0f / 32767, 23170.0f / 32767), 1e-6f));
    node->drop();
}

} // namespace
