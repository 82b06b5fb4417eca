// A database's effect drawn for real with the default factory: its GL ES 2
// pass compiled from shader files in the data folder, a sampler parameter
// on the database's image, a light parameter bound to the scene's light by
// URL, and the instance material's vertex-input list feeding the shader's
// texture coordinates; built and drawn by the scene manager on llvmpipe and
// read back.
//
// Two quads side by side: one faces the directional light, one faces away.
// The lit one shows the texture's two texels times the light's colour (the
// second texel only when the vertex-input list maps the coordinates); the
// other is black.

#include "ColladaGLFrame.h"
#include "quarn/collada/CColladaDatabase.h"
#include "quarn/collada/CResFileManager.h"
#include "quarn/collada/CRootSceneNode.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/shader/EShaderParameterType.h"
#include "quarn/video/shader/EShaderStage.h"
#include "quarn/video/shader/EVertexAttribute.h"
#include "support/CCaptureLogger.h"
#include "support/PngFixtures.h"
#include "support/TempDataDir.h"
#include "support/video/SDriverHolder.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace quarn;
using namespace quarn::collada;
using kvwriters::ColladaDbWriter;
using kvwriters::SParameterValue;

namespace collada_lit_mesh_screenshot_test {
namespace {

const int W = 96, H = 96;

// Shader texture coordinates 1: only the vertex-input list feeds them.
const char* const VertexShader = "attribute vec3 position;\n"
                                 "attribute vec3 normal;\n"
                                 "attribute vec2 texcoord1;\n"
                                 "uniform mat4 WorldViewProjectionMatrix;\n"
                                 "uniform vec3 light_position;\n"
                                 "varying vec2 uv;\n"
                                 "varying float lit;\n"
                                 "void main() { uv = texcoord1;\n"
                                 "  lit = max(dot(normal, light_position), 0.0);\n"
                                 "  gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0); }\n";
const char* const FragmentShader = "precision mediump float;\n"
                                   "uniform sampler2D diffuse;\n"
                                   "uniform vec4 light_diffuse_color;\n"
                                   "varying vec2 uv;\n"
                                   "varying float lit;\n"
                                   "void main() { gl_FragColor = vec4(texture2D(diffuse, uv).rgb *\n"
                                   "  light_diffuse_color.rgb * lit, 1.0); }\n";

const uint32_t Clear = 0x00FF00u;
// Texel colours times the light's (1, 128/255, 64/255).
const uint32_t LitWhite = 0xFF8040u, LitBlue = 0x000040u, Unlit = 0x000000u;

// Two texels: white on the left (u below 0.5), blue on the right.
std::vector<unsigned char> whiteBluePng() {
    kvtest::PngFileFields f;
    f.width = 2;
    f.height = 1;
    f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    f.rows = {255, 255, 255, 255, 0, 0, 255, 255};
    return kvtest::makePng(f);
}

void writeNode(ColladaDbWriter& db, uint32_t at, const char* id, uint32_t kind, uint32_t instance) {
    db.text(at, id);
    db.text(at + 4, id);
    db.f32(at + 36, 1); // rotation w
    for (uint32_t axis = 0; axis < 3; ++axis)
        db.f32(at + 40 + 4 * axis, 1);
    db.u32(at + 52, 1);
    const uint32_t entry = db.array(1, 8);
    db.u32(entry, kind);
    db.pointer(entry + 4, instance);
    db.counted(at + 64, 1, entry);
}

std::vector<unsigned char> litDatabase() {
    ColladaDbWriter db;
    const uint32_t image = db.library(ColladaDbWriter::IMAGES, 1, 20);
    db.text(image, "tex");
    db.text(image + 8, "tex.png");

    kvwriters::SEffectDescription effect;
    effect.id = "lit";
    kvwriters::SEffectPass pass;
    pass.vertexShader = "lit.vsh";
    pass.fragmentShader = "lit.fsh";
    pass.state.cull = false;
    // A linked GLSL program keeps all its uniforms in the vertex stage's table.
    kvwriters::SEffectBind diffuse, color, direction;
    diffuse.uniform = "diffuse";
    diffuse.parameter = 0;
    color.uniform = "light_diffuse_color";
    color.parameter = 1;
    direction.uniform = "light_position";
    direction.parameter = 1;
    for (kvwriters::SEffectBind* bind : {&diffuse, &color, &direction})
        bind->stage = video::ESS_VERTEX;
    pass.binds = {diffuse, color, direction};
    kvwriters::SEffectProfile& profile = effect.profiles[kvwriters::SEffectDescription::GLES2];
    profile.techniques = {{"default", {pass}}};
    profile.parameters = {{"diffuse", video::ESPT_TEXTURE, 1, SParameterValue::samplers(SParameterValue::SAMPLER2D, {0})},
                          {"lamp", video::ESPT_LIGHT, 1, SParameterValue::lights(SParameterValue::LIGHT, {"#lamp"})}};
    kvwriters::writeEffects(db, {effect});
    kvwriters::SMaterialDescription material;
    material.id = "mat";
    material.effectUrl = "#lit";
    material.setParameters = {{"lamp", "", SParameterValue::lights(SParameterValue::LIGHT, {"#lamp"})}};
    kvwriters::writeMaterials(db, {material});

    // A directional light along +z (its node unturned), colour (255, 128, 64).
    const uint32_t light = db.library(ColladaDbWriter::LIGHTS, 1, 24);
    db.text(light, "lamp");
    db.u32(light + 8, 3);
    const uint8_t rgba[4] = {255, 128, 64, 255};
    for (uint32_t c = 0; c < 4; ++c)
        db.u8(light + 12 + c, rgba[c]);
    db.f32(light + 16, 1.0f);

    // Quad 0 over x in [-1, 0] faces +z, quad 1 over [0, 1] faces -z; u runs 0 to 1 across each.
    kvwriters::SGeometryShape quads;
    quads.id = "quads";
    std::vector<float> positions, normals, uvs;
    for (int q = 0; q < 2; ++q) {
        const float x0 = q ? 0.0f : -1.0f, nz = q ? -1.0f : 1.0f;
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
            positions.insert(positions.end(), {x0 + c[0], c[1] - 0.5f, 0.0f});
            normals.insert(normals.end(), {0.0f, 0.0f, nz});
            uvs.insert(uvs.end(), {c[0], c[1]});
        }
    }
    quads.sources = {kvwriters::SGeometrySource::floats(3, positions), kvwriters::SGeometrySource::floats(3, normals),
                     kvwriters::SGeometrySource::floats(2, uvs)};
    kvwriters::SGeometryGroup group;
    group.sources[kvwriters::SGeometryGroup::POSITION] = 0;
    group.sources[kvwriters::SGeometryGroup::NORMAL] = 1;
    group.sources[kvwriters::SGeometryGroup::TEXCOORD0] = 2;
    group.highest = 7;
    group.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    quads.groups = {group};
    quads.box[2] = quads.box[5] = 0;
    kvwriters::writeGeometries(db, {quads});

    const uint32_t scene = db.library(ColladaDbWriter::VISUAL_SCENES, 1, 16);
    db.text(scene, "scene");
    const uint32_t nodes = db.array(2, 80);
    db.counted(scene + 8, 2, nodes);
    const uint32_t lightInstance = db.array(1, 12);
    db.text(lightInstance + 4, "#lamp");
    writeNode(db, nodes, "lampNode", 4, lightInstance);
    const uint32_t meshInstance = db.array(1, 24);
    db.text(meshInstance + 4, "#quads");
    const uint32_t instanceMaterial = db.array(1, 60);
    db.text(instanceMaterial + 4, "#mat");
    // A listed pass reads only what its pairs name.
    kvwriters::writeVertexInputs(db, instanceMaterial, kvwriters::VERTEX_INPUTS_GLES2,
                                 {{"default",
                                   {{{{video::EVA_POSITION, video::EVA_POSITION},
                                      {video::EVA_NORMAL, video::EVA_NORMAL},
                                      {video::EVA_TEXCOORD1, video::EVA_TEXCOORD0}}}}}});
    db.counted(meshInstance + 12, 1, instanceMaterial);
    writeNode(db, nodes + 80, "meshNode", 3, meshInstance);

    const uint32_t sceneEntry = db.array(1, 8), sceneInstance = db.array(1, 12);
    db.u32(sceneEntry, 6);
    db.pointer(sceneEntry + 4, sceneInstance);
    db.text(sceneInstance + 4, "#scene");
    db.counted(db.root() + ColladaDbWriter::SCENE, 1, sceneEntry);
    return db.build();
}

std::string logged(const CCaptureLogger& log) {
    std::string text;
    for (const CCaptureLogger::SEntry& e : log.entries())
        text += e.text + "\n";
    return text;
}

bool near(uint32_t rgb, uint32_t expected) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((rgb >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 3)
            return false;
    return true;
}

TEST(ColladaLitMeshScreenshot, TheDefaultFactoryDrawsTheEffectWithItsTextureAndLight) {
    kvtest::TempDataDir dir;
    const video::SEngineRun engine;
    ASSERT_TRUE(kvtest::writeFile("app/native/data/tex.png", whiteBluePng()));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/lit.vsh", std::string(VertexShader)));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/lit.fsh", std::string(FragmentShader)));
    ASSERT_TRUE(kvtest::writeFile("app/native/data/lit.bdae", litDatabase()));
    // What the build and the draw logged, shown when the pixels are wrong.
    CCaptureLogger log(ELL_WARNING);
    kvtest::CColladaGLFrame frame;
    if (!frame.open(W, H)) {
        GTEST_SKIP() << "no headless GL ES 2 context on this machine";
    }
    CRootSceneNode* root = CColladaDatabase::constructScene(frame.driver, "lit.bdae");
    ASSERT_TRUE(root);
    frame.smgr->getRootSceneNode()->addChild(root);
    root->drop();
    {
        // Two texels without mip levels: a mipmapped filter would leave the texture incomplete.
        const CColladaDatabase database("lit.bdae");
        video::ITexture* texture = database.getTexture(0);
        ASSERT_TRUE(texture);
        texture->setMinFilter(video::ETFT_NEAREST);
        texture->setMagFilter(video::ETFT_NEAREST);
    }
    frame.addCamera(core::vector3df(0, 0, 3), core::vector3df(0, 0, 0));
    frame.draw(video::SColor(0, 255, 0, 255));
    const kvtest::HeadlessGL& gl = frame.gl;

    // The quads across the middle row, read at the middle of each half
    // of each quad; which quad lands on the left is the camera's choice.
    int first = -1, last = -2;
    for (int x = 0; x < W; ++x)
        if ((gl.pixel(x, H / 2) >> 8) != Clear) {
            if (first < 0)
                first = x;
            last = x;
        }
    const int width = last - first + 1;
    ASSERT_GT(width, 16) << first << " .. " << last << "\n" << logged(log);
    uint32_t quarter[4];
    for (int k = 0; k < 4; ++k)
        quarter[k] = gl.pixel(first + width * (2 * k + 1) / 8, H / 2) >> 8;
    const bool litOnLeft = near(quarter[0], LitWhite) || near(quarter[0], LitBlue);
    const uint32_t* lit = litOnLeft ? quarter : quarter + 2;
    const uint32_t* dark = litOnLeft ? quarter + 2 : quarter;
    EXPECT_TRUE((near(lit[0], LitWhite) && near(lit[1], LitBlue)) || (near(lit[0], LitBlue) && near(lit[1], LitWhite)))
        << std::hex << lit[0] << " " << lit[1] << "\n" << logged(log);
    EXPECT_TRUE(near(dark[0], Unlit) && near(dark[1], Unlit)) << std::hex << dark[0] << " " << dark[1];
    EXPECT_EQ(gl.pixel(1, 1) >> 8, Clear);
}

} // namespace
} // namespace collada_lit_mesh_screenshot_test
