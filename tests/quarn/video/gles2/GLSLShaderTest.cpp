// GLSL stages and programs compiled and linked for real on the headless GL
// context: hashes, prefixes, stage sharing, failures and reflection.

#include "CGLSLShader.h"
#include "CGLSLShaderCode.h"
#include "CGLSLShaderHandler.h"
#include "CGLSLShaderManager.h"

#include "support/HeadlessGL.h"
#include "support/TempDataDir.h"

#include "support/CCaptureLogger.h"
#include "quarn/core/quarnInit.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/video/driver/CNullDriver.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace quarn;
using namespace quarn::video;

namespace {

// Compiles and links small GLSL programs on a headless context and checks what the shader manager,
// its stages and its programs report about them. The fixture brings up the library, the context, a
// null driver, a file system and the manager in that order. A test sets driver options or writes
// the configuration file before it calls build, because both end up in the stage prefix. The
// manager shares stages by content and finds programs by name, so its stage count tells reuse from
// a new compilation.
const char* const PlainVertex =
    "attribute vec4 position;\n"
    "void main() { gl_Position = position; }\n";
const char* const PlainFragment =
    "precision mediump float;\n"
    "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";

class GLSLTest : public kvtest::TempDataDirTest {
protected:
    // The order matters: the manager is initialised with the driver and the file system, and
    // compiling needs an open context. A failed ASSERT returns at once and leaves m_driver null.
    void SetUp() override {
        ASSERT_TRUE(quarn::init());
        ASSERT_TRUE(m_gl.open(16, 16));
        m_driver = new CNullDriver(SDriverCreationParameters());
        m_fileSystem = new io::CFileSystem();
        m_manager.reset(new CGLSLShaderManager());
        m_manager->init(m_driver, m_fileSystem.get(), false);
    }
    // GoogleTest runs this even after SetUp has failed, hence the null check on the driver. The
    // manager goes first, while the driver, the file system and the GL context still exist.
    void TearDown() override {
        m_manager.reset();
        m_fileSystem.reset();
        if (m_driver)
            m_driver->drop();
        m_gl.close();
        quarn::exit();
    }

    // Takes both texts first and the defines last, so that the defines can be left out;
    // createShader wants each text followed by its defines. A failed build comes back as a null
    // pointer.
    boost::intrusive_ptr<IShader> build(const char* name, const char* vertex, const char* fragment,
                                        const char* vertexDefines = "", const char* fragmentDefines = "") {
        return m_manager->createShader(name, vertex, vertexDefines, fragment, fragmentDefines);
    }
    // The cast is unchecked and holds because the shaders passed in come from a
    // CGLSLShaderManager. Null stays null, so tests assert the shader before they use the result.
    CGLSLShader* glsl(const boost::intrusive_ptr<IShader>& shader) {
        return static_cast<CGLSLShader*>(shader.get());
    }

    kvtest::HeadlessGL m_gl;
    // Owns the reference that new gave; TearDown gives it back with drop().
    CNullDriver* m_driver = 0;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    std::unique_ptr<CGLSLShaderManager> m_manager;
};

// Pins exact values. The same text and prefix hash differently for each stage, and the program
// hash is combined from the two stage hashes, here vertex first.
TEST(GLSLHash, StageAndProgramHashesOfTheSingleLetterTexts) {
    EXPECT_EQ(2035u, CGLSLShaderCode::computeHash("b", "a", EST_VERTEX_SHADER));
    EXPECT_EQ(3725u, CGLSLShaderCode::computeHash("b", "a", EST_FRAGMENT_SHADER));
    EXPECT_EQ(2397087549u, CGLSLShader::combineHashes(2035u, 3725u));
}

TEST(GLSLVersion, LanguageVersionTexts) {
    struct SCase {
        const char* text;
        // What the parser leaves in the caller's buffer: the number alone, or the whole text when
        // it holds no number.
        const char* kept;
        // Major times 100 plus the tenths of the fraction, so 3.20 gives 300 + 2 = 302 and not
        // 320, and 0.9 gives 9.
        u32 version;
    } cases[] = {
        {"OpenGL ES GLSL ES 1.00 build 7", "1.00", 100},
        {"OpenGL ES GLSL ES 3.20", "3.20", 302},
        {"0.9", "0.9", 9},
        {"1.05", "1.05", 101}, // tenths round up
        {"no number here", "no number here", 0},
        {"", "", 0},
    };
    for (const SCase& c : cases) {
        char kept[64];
        EXPECT_EQ(c.version, CGLSLShaderHandler::parseLanguageVersion(c.text, kept, sizeof(kept))) << c.text;
        EXPECT_STREQ(c.kept, kept) << c.text;
    }
}

TEST_F(GLSLTest, VersionCheckOnThisDriverAndBelowES2) {
    CGLSLShaderHandler handler;
    // A refused version leaves the language version at zero; only the accepted one below fills it
    // in.
    EXPECT_FALSE(handler.doVersionCheck(110));
    EXPECT_EQ(0u, handler.getShaderLanguageVersion());
    EXPECT_TRUE(handler.doVersionCheck(200));
    EXPECT_GE(handler.getShaderLanguageVersion(), 100u);
}

TEST_F(GLSLTest, PrefixComposesOptionsDefinesAndTheDriverDefine) {
    // These two option bits produce the first two lines of the prefix expected below. The caller's
    // defines follow them, and the driver's own define closes the prefix.
    m_driver->setOption(0x400 | 0x1000, true);
    boost::intrusive_ptr<IShader> shader = build("prefix", PlainVertex, PlainFragment, "#define A");
    ASSERT_TRUE(shader);
    const CGLSLShaderCode& vertex = *glsl(shader)->getVertexShader();
    EXPECT_EQ("#define QUARN_USE_HIGHP\n#define QUARN_FORCE_USE_BIAS\n#define A\n#define QUARN_OPENGLES_2\n",
              vertex.getPrefix());
    // The size counts prefix and text together, without a terminating zero.
    EXPECT_EQ((s32)(vertex.getPrefix().size() + std::strlen(PlainVertex)), vertex.getSize());
    EXPECT_EQ(CGLSLShaderCode::computeHash(PlainVertex, vertex.getPrefix().c_str(), EST_VERTEX_SHADER),
              vertex.getHashValue());
    EXPECT_EQ(vertex.getSize() + glsl(shader)->getFragmentShader()->getSize(), shader->getShaderSize());
}

TEST_F(GLSLTest, ConfigurationFileLinesFollowTheOptionDefines) {
    // SetUp has already initialised the manager, so the file can only count if it is read when a
    // shader is created.
    FILE* config = std::fopen("app/native/data/glsl.config", "wb");
    ASSERT_TRUE(config);
    // The '^' stands for a line break: the one line written here becomes two lines of the prefix.
    std::fputs("#define B^#define C", config);
    std::fclose(config);
    m_driver->setOption(0x800, true);
    boost::intrusive_ptr<IShader> shader = build("config", PlainVertex, PlainFragment);
    ASSERT_TRUE(shader);
    EXPECT_EQ("#define QUARN_USE_BIAS\n#define B\n#define C\n#define QUARN_OPENGLES_2\n",
              glsl(shader)->getFragmentShader()->getPrefix());
}

TEST_F(GLSLTest, StagesAreSharedAndNamesAnsweredFromTheRegistry) {
    boost::intrusive_ptr<IShader> first = build("first", PlainVertex, PlainFragment);
    const char* otherFragment = "precision mediump float;\nvoid main() { gl_FragColor = vec4(0.0); }\n";
    boost::intrusive_ptr<IShader> second = build("second", PlainVertex, otherFragment);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(glsl(first)->getVertexShader(), glsl(second)->getVertexShader());
    // One shared vertex stage plus two different fragment stages.
    EXPECT_EQ(3u, m_manager->getCachedStageCount());

    // The texts are ignored for a registered name: nothing is compiled.
    EXPECT_EQ(first, build("first", "broken", "broken"));
    EXPECT_EQ(3u, m_manager->getCachedStageCount());

    // Equal texts in a vertex and a fragment stage never share an entry.
    const char* both = "void main() { }\n";
    boost::intrusive_ptr<CGLSLShaderCode> v = m_manager->createShaderCode(both, EST_VERTEX_SHADER, "");
    boost::intrusive_ptr<CGLSLShaderCode> f = m_manager->createShaderCode(both, EST_FRAGMENT_SHADER, "");
    ASSERT_TRUE(v && f);
    EXPECT_NE(v, f);
    // A stage that createShaderCode hands out has been compiled, and a second attempt reports
    // false.
    EXPECT_FALSE(v->compileShader()); // compiled once already
}

TEST_F(GLSLTest, UnusedStagesAndProgramsAreRemoved) {
    // The returned pointer dies at the end of this statement, so only the manager still holds the
    // program.
    build("gone", PlainVertex, PlainFragment);
    EXPECT_EQ(2u, m_manager->getCachedStageCount());
    // The result counts the program alone; its two stages leave the cache in the same call.
    EXPECT_EQ(1u, m_manager->removeUnusedShaders());
    EXPECT_EQ(0u, m_manager->getCachedStageCount());
}

TEST_F(GLSLTest, CompileAndLinkFailuresLogTheInfoLogAndRegisterNothing) {
    CCaptureLogger logger(ELL_WARNING);
    EXPECT_FALSE(build("badstage", "void main() { this is not glsl }\n", PlainFragment));
    EXPECT_TRUE(logger.contains("GLSL vertex shader failed to compile\n"));

    // Both compile, but the varying read by the fragment stage is never written.
    const char* fragment = "precision mediump float;\nvarying vec4 missing;\nvoid main() { gl_FragColor = missing; }\n";
    const char* vertex = "void main() { gl_Position = vec4(0.0); }\n";
    EXPECT_FALSE(build("badlink", vertex, fragment));
    EXPECT_TRUE(logger.contains("badlink : GLSL shader program failed to link\n"));
    // InvalidId shows that the failed name stays free and that no half-built program can be found
    // under it.
    EXPECT_EQ(IShaderManager::InvalidId, m_manager->getId("badlink"));
    EXPECT_EQ(IShaderManager::InvalidId, m_manager->getId("badstage"));
}

TEST_F(GLSLTest, UniformsAreClassifiedAndAutomaticOnesComeFirst) {
    // The main functions read every uniform declared, because a linker may drop unused ones and
    // the counts below would then change.
    const char* vertex =
        "attribute vec4 position;\n"
        "attribute vec2 wobble;\n"
        "attribute vec2 texcoord0;\n"
        "uniform vec4 color;\n"
        "uniform mat4 WorldViewProjection;\n"
        "uniform vec3 tint;\n"
        "uniform vec3 light2_direction;\n"
        "uniform vec3 light3_direction;\n"
        "varying vec2 uv;\n"
        "void main() { uv = texcoord0 + wobble + tint.xy + light2_direction.xy + light3_direction.xy;\n"
        "  gl_Position = WorldViewProjection * position + color; }\n";
    const char* fragment =
        "precision mediump float;\n"
        "uniform sampler2D texture;\n"
        "uniform sampler2D wobbleSampler;\n"
        "varying vec2 uv;\n"
        "void main() { gl_FragColor = texture2D(texture, uv) + texture2D(wobbleSampler, uv); }\n";
    boost::intrusive_ptr<IShader> shader = build("reflect", vertex, fragment);
    ASSERT_TRUE(shader);
    const u32 program = glsl(shader)->getProgramObject();

    // Five uniforms of the vertex text and two samplers of the fragment text: the program has one
    // list, asked for under ESS_VERTEX.
    ASSERT_EQ(7u, shader->getParameterCount(ESS_VERTEX));
    EXPECT_EQ(1u, shader->getAutomaticParameterCount(ESS_VERTEX));
    const SShaderParameterDef* defs = shader->getParameterDefinitions(ESS_VERTEX);
    EXPECT_STREQ("WorldViewProjection", defs[0].name.c_str());
    EXPECT_EQ(ESPT_MODEL_VIEW_PROJECTION_MATRIX, defs[0].type);
    EXPECT_EQ(ESPVT_FLOAT4X4, defs[0].valueType);
    EXPECT_EQ((u32)glGetUniformLocation(program, "WorldViewProjection"), defs[0].index);

    struct SExpected {
        const char* name;
        u16 type;
        u8 valueType;
    } expected[] = {
        {"color", ESPT_COLOR, ESPVT_FLOAT4},
        {"tint", ESPT_CONSTANT, ESPVT_FLOAT3},
        {"texture", ESPT_TEXTURE, ESPVT_SAMPLER2D},
        {"wobbleSampler", ESPT_TEXTURE, ESPVT_SAMPLER2D},
        {"light2_direction", ESPT_LIGHT_DIRECTION, ESPVT_FLOAT3},
    };
    for (const SExpected& e : expected) {
        const u16 id = shader->getParameterID(e.name, ESS_VERTEX);
        // 0xFFFF is the answer for an unknown name, so it must be ruled out before id indexes
        // defs.
        ASSERT_NE(0xFFFF, id) << e.name;
        EXPECT_EQ(e.type, defs[id].type) << e.name;
        EXPECT_EQ(e.valueType, defs[id].valueType) << e.name;
        EXPECT_EQ((u32)glGetUniformLocation(program, e.name), defs[id].index) << e.name;
    }
    // The lowest light number among the uniforms: light2 and light3 give 2.
    EXPECT_EQ(2u, shader->getFirstLightIndex());

    // "wobble" is no engine attribute: no definition, no mask bit.
    ASSERT_EQ(2u, shader->getVertexAttributeCount());
    EXPECT_EQ((1u << EVA_POSITION) | (1u << EVA_TEXCOORD0), shader->getVertexAttributeMask());
    const u8 position = shader->getVertexAttributeDefIndex(EVA_POSITION);
    // 255 marks an attribute without a definition and would index past the array below.
    ASSERT_NE(255, position);
    EXPECT_EQ(glGetAttribLocation(program, "position"), shader->getVertexAttributeDefinitions()[position].location);
}

TEST_F(GLSLTest, ProgramWithoutUniformsLinksAndDraws) {
    boost::intrusive_ptr<IShader> shader = build("plain", PlainVertex, PlainFragment);
    ASSERT_TRUE(shader);
    EXPECT_TRUE(shader->isValid());
    EXPECT_EQ(0u, shader->getParameterCount(ESS_VERTEX));
    const u32 program = glsl(shader)->getProgramObject();
    ASSERT_NE(0u, program);

    glViewport(0, 0, 16, 16);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const GLint location = glGetAttribLocation(program, "position");
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(location);
    // Two floats per vertex feed a vec4; OpenGL fills in z = 0 and w = 1. With the buffer bound,
    // the last argument is an offset and not an address.
    glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, 0, 0);
    {
#if defined(__SANITIZE_ADDRESS__)
        // llvmpipe's compiled draw code keeps a block for the process's life.
        __lsan::ScopedDisabler mesaCaches;
#endif
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    }
    glDisableVertexAttribArray(location);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &vbo);
    // Opaque red from the fragment stage; the blue of the clear here would mean that the quad was
    // not drawn.
    EXPECT_EQ(0xFF0000FFu, m_gl.pixel(8, 8));
}

} // namespace
