/*
 * Produces the files of a set of full-picture effects: one effect database, the shaders its passes
 * name, and a normal map. Each shader is a file name paired with its text; effect() puts the name
 * into a pass and binds parameters to uniforms, postEffects() collects the effects with their
 * starting values, and SamplePostEffectFiles() writes them to the database and returns it beside
 * the shader texts. Parameter names, uniform names and file names are the only links between these
 * parts, so a rename has to be made on both sides.
 */
#include "writers/SamplePostEffects.h"

#include "writers/ColladaDbWriter.h"
#include "writers/ImageFileWriters.h"

#include <cmath>
#include <cstdint>

namespace kvwriters {

namespace {

// Kinds of shader parameter: constant() marks its results with the first and texture() with the
// second.
const uint32_t ShaderConstant = 0;
const uint32_t ShaderTexture = 2;

// The quad is drawn in the 2D mode's pixel projection.
const char* const QuadVertexFile = "posteffect.vsh";
// All the effects share this vertex shader. It hands the texture coordinate on as vUv, the name
// the fragment shaders read. Its matrix is not among the parameters effect() binds.
const char* const QuadVertexText = "attribute vec3 position;\n"
                                   "attribute vec2 texcoord0;\n"
                                   "uniform mat4 WorldViewProjectionMatrix;\n"
                                   "varying vec2 vUv;\n"
                                   "void main() {\n"
                                   "  vUv = texcoord0;\n"
                                   "  gl_Position = WorldViewProjectionMatrix * vec4(position, 1.0);\n"
                                   "}\n";

// Joined to the text after it as adjacent string literals. It declares texture0 and vUv, so the
// shaders below use both without declaring them, and effect() supplies the matching texture0
// parameter.
#define KV_FRAGMENT_HEAD "precision mediump float;\nuniform sampler2D texture0;\nvarying vec2 vUv;\n"

// The file name serves twice: passes refer to the shader by it, and the text is returned under it.
struct SShader {
    const char* file;
    const char* text;
};

// Passes the picture through unchanged; the effect "Null" uses it.
const SShader CopyShader = {"posteffect_copy.fsh", KV_FRAGMENT_HEAD "void main() {\n"
                                                                    "  gl_FragColor = texture2D(texture0, vUv);\n"
                                                                    "}\n"};

// An old photograph: two taps a little apart, in sepia.
const SShader PhotoShader = {"posteffect_photo.fsh",
                             KV_FRAGMENT_HEAD "uniform float offsetX;\nuniform float offsetY;\n"
                                              "void main() {\n"
                                              "  vec3 c = 0.5 * (texture2D(texture0, vUv).rgb +\n"
                                              "                  texture2D(texture0, vUv + vec2(offsetX, offsetY)).rgb);\n"
                                              "  float grey = dot(c, vec3(0.299, 0.587, 0.114));\n"
                                              "  gl_FragColor = vec4(grey * vec3(1.07, 0.74, 0.43), 1.0);\n"
                                              "}\n"};

// What passes the threshold in a blurred copy is added to the picture.
const SShader BloomShader = {"posteffect_bloom.fsh",
                             KV_FRAGMENT_HEAD
                             "uniform float blurOffsetX;\nuniform float blurOffsetY;\nuniform vec4 threshold;\n"
                             "uniform vec4 bloomFactor;\nuniform vec4 origFactor;\n"
                             "void main() {\n"
                             "  vec4 c = texture2D(texture0, vUv);\n"
                             "  vec4 blur = 0.25 * (texture2D(texture0, vUv + vec2(blurOffsetX, 0.0)) +\n"
                             "                      texture2D(texture0, vUv - vec2(blurOffsetX, 0.0)) +\n"
                             "                      texture2D(texture0, vUv + vec2(0.0, blurOffsetY)) +\n"
                             "                      texture2D(texture0, vUv - vec2(0.0, blurOffsetY)));\n"
                             "  gl_FragColor = c * origFactor + max(blur - threshold, 0.0) * bloomFactor;\n"
                             "}\n"};

// A 3 x 3 convolution: weight0 is the row above, weight2 the row below.
const SShader FilterShader = {"posteffect_filter.fsh",
                              KV_FRAGMENT_HEAD "uniform float offsetX;\nuniform float offsetY;\nuniform float offset;\n"
                                               "uniform vec3 weight0;\nuniform vec3 weight1;\nuniform vec3 weight2;\n"
                                               "vec3 row(float dy, vec3 w) {\n"
                                               "  return texture2D(texture0, vUv + vec2(-offsetX, dy)).rgb * w.x +\n"
                                               "         texture2D(texture0, vUv + vec2(0.0, dy)).rgb * w.y +\n"
                                               "         texture2D(texture0, vUv + vec2(offsetX, dy)).rgb * w.z;\n"
                                               "}\n"
                                               "void main() {\n"
                                               "  vec3 c = row(-offsetY, weight0) + row(0.0, weight1) + row(offsetY, weight2);\n"
                                               "  gl_FragColor = vec4(c + vec3(offset), 1.0);\n"
                                               "}\n"};

// The captured frame, softened and lifted by the threshold.
const SShader FlashShader = {"posteffect_flash.fsh",
                             KV_FRAGMENT_HEAD "uniform vec4 threshold;\nuniform float blurOffsetX;\nuniform float blurOffsetY;\n"
                                              "void main() {\n"
                                              "  vec4 c = 0.5 * (texture2D(texture0, vUv) +\n"
                                              "                  texture2D(texture0, vUv + vec2(blurOffsetX, blurOffsetY)));\n"
                                              "  gl_FragColor = vec4(min(c.rgb + threshold.rgb, 1.0), 1.0);\n"
                                              "}\n"};

// The picture seen through a glass sphere: the normal map bends the lookup.
const SShader LensShader = {"posteffect_lens.fsh",
                            KV_FRAGMENT_HEAD "uniform sampler2D texture1;\nuniform float scale;\nuniform float uvScale;\n"
                                             "uniform float offsetX;\nuniform float offsetY;\n"
                                             "void main() {\n"
                                             "  vec2 n = texture2D(texture1, vUv * uvScale + vec2(offsetX, offsetY)).xy * 2.0 - 1.0;\n"
                                             "  gl_FragColor = texture2D(texture0, vUv + n * scale * 0.1);\n"
                                             "}\n"};

// A blur that grows with the distance from the focus row.
const SShader DepthOfFieldShader = {"posteffect_dof.fsh",
                                    KV_FRAGMENT_HEAD "uniform float scale;\nuniform float focus;\n"
                                                     "void main() {\n"
                                                     "  float r = scale * abs(vUv.y - focus * 0.5);\n"
                                                     "  gl_FragColor = 0.2 * (texture2D(texture0, vUv) +\n"
                                                     "      texture2D(texture0, vUv + vec2(r, 0.0)) + texture2D(texture0, vUv - vec2(r, 0.0)) +\n"
                                                     "      texture2D(texture0, vUv + vec2(0.0, r)) + texture2D(texture0, vUv - vec2(0.0, r)));\n"
                                                     "}\n"};

// Taps along the line to the centre.
const SShader RadialBlurShader = {"posteffect_radial.fsh",
                                  KV_FRAGMENT_HEAD "uniform float blurwidth;\nuniform float radiusSQ;\nuniform vec2 center;\n"
                                                   "uniform float factorX;\nuniform float factorY;\n"
                                                   "void main() {\n"
                                                   "  vec2 d = (vUv - center) * vec2(factorX, factorY);\n"
                                                   "  float fall = clamp(dot(d, d) / radiusSQ, 0.0, 1.0);\n"
                                                   "  vec4 c = vec4(0.0);\n"
                                                   "  for (int i = 0; i < 6; ++i)\n"
                                                   "    c += texture2D(texture0, vUv + d * blurwidth * float(i) * 100.0 * fall);\n"
                                                   "  gl_FragColor = c / 6.0;\n"
                                                   "}\n"};

// A ring of refraction spreading from the centre as the time factor grows.
const SShader ShockWaveShader = {"posteffect_shockwave.fsh",
                                 KV_FRAGMENT_HEAD "uniform float timeFactor;\nuniform vec3 shockParams;\nuniform vec2 center;\n"
                                                  "void main() {\n"
                                                  "  vec2 uv = vUv;\n"
                                                  "  float dist = distance(uv, center);\n"
                                                  "  float diff = dist - timeFactor;\n"
                                                  "  if (abs(diff) < shockParams.z && dist > 0.0) {\n"
                                                  "    float bend = 1.0 - pow(abs(diff * shockParams.x), shockParams.y);\n"
                                                  "    uv += normalize(uv - center) * diff * bend;\n"
                                                  "  }\n"
                                                  "  gl_FragColor = texture2D(texture0, uv);\n"
                                                  "}\n"};

#undef KV_FRAGMENT_HEAD

// The number of values must suit the type: one for FLOAT, two for FLOAT2, three for FLOAT3, four
// for FLOAT4. The name becomes the uniform's name in effect(), so it has to be spelled as in the
// shader.
SEffectParameter constant(const char* name, uint32_t type, const std::vector<float>& values) {
    SEffectParameter p;
    p.name = name;
    p.shaderParameterType = ShaderConstant;
    p.value = SParameterValue::floats(type, values);
    return p;
}

// The sampler holds -1, no image of the database, and this database gets no images at all. The
// picture for texture0 and the map for texture1 therefore have to be set from outside.
SEffectParameter texture(const char* name) {
    SEffectParameter p;
    p.name = name;
    p.shaderParameterType = ShaderTexture;
    p.value = SParameterValue::samplers(SParameterValue::SAMPLER2D, {-1});
    return p;
}

// One effect: its parameters after "texture0", each bound to the uniform
// of its own name.
SEffectDescription effect(const char* id, const SShader& shader, std::vector<SEffectParameter> parameters) {
    // Done before the binds are made, since they count positions in this list. For "Lens" the
    // order becomes texture0, texture1, scale, uvScale, offsetX, offsetY, with indices 0 to 5. The
    // list is the function's own copy, so the caller's stays as it was.
    parameters.insert(parameters.begin(), texture("texture0"));
    SEffectDescription description;
    description.id = id;
    // Both profiles carry the technique and the parameters, but shader files and binds go to the
    // GLES2 one only.
    for (int profile = 0; profile < 2; ++profile) {
        SEffectPass pass;
        // Without culling the quad shows whichever way it is wound. With the depth test off
        // nothing drawn earlier can hide it, and with depth writes off it leaves the stored depths
        // alone.
        pass.state.cull = false;
        pass.state.depthTest = false;
        pass.state.depthWrite = false;
        if (profile == SEffectDescription::GLES2) {
            pass.vertexShader = QuadVertexFile;
            pass.fragmentShader = shader.file;
            for (size_t k = 0; k < parameters.size(); ++k) {
                SEffectBind bind;
                bind.uniform = parameters[k].name;
                // A position in the parameter list stored with the same profile below; inserting
                // or sorting parameters after this loop would bind uniforms to the wrong values.
                bind.parameter = int32_t(k);
                pass.binds.push_back(bind);
            }
        }
        // One technique of one pass, named "default" in each effect.
        description.profiles[profile].techniques = {{"default", {pass}}};
        description.profiles[profile].parameters = parameters;
    }
    return description;
}

// The two bloom effects share a shader and differ only in how far the blur reaches; "BloomHD" is
// given half the offsets of "Bloom".
std::vector<SEffectParameter> bloomParameters(float offsetX, float offsetY) {
    using V = SParameterValue;
    // Offsets are fractions of the picture, so 0.008 is about one texel at a width of 128. The
    // threshold is taken from the blurred colour and the rest is scaled: a blurred red of 0.8
    // leaves 0.2 and adds 0.1 to the original. Red has the highest threshold and blue the lowest,
    // so of a grey glow more blue than red is added.
    return {constant("blurOffsetX", V::FLOAT, {offsetX}), constant("blurOffsetY", V::FLOAT, {offsetY}),
            constant("threshold", V::FLOAT4, {0.6f, 0.5f, 0.4f, 0.f}),
            constant("bloomFactor", V::FLOAT4, {0.5f, 0.5f, 0.5f, 1.f}),
            constant("origFactor", V::FLOAT4, {1.f, 1.f, 1.f, 1.f})};
}

// These are starting values, and some are neutral. "Filter" has a single weight of 1 in the middle
// and no offset, so it copies the picture until other weights are set. "Flash" with a threshold of
// 0 adds no brightness and only mixes two nearby taps. "DepthOfField" with focus 1 is sharp at row
// 0.5 and reaches its widest blur, 0.004 * 0.5 = 0.002, at the top and bottom edges.
std::vector<SEffectDescription> postEffects() {
    using V = SParameterValue;
    // "RadialBlur" has a negative width, so its taps run from the pixel towards the centre: at (1,
    // 0.5) d is 0.5 and fall 0.25, and the last tap lies 0.00625 nearer. In "ShockWave" the first
    // parameter, 10, is the inverse of the band's half width, 0.1, so the bend fades to 1 - 1 = 0
    // at the band's edge and the picture has no seam there. "Lens" shifts the lookup by at most
    // 0.25 * 0.1 = 0.025 along each axis.
    return {
        effect("Null", CopyShader, {}),
        effect("Photo", PhotoShader, {constant("offsetX", V::FLOAT, {0.004f}), constant("offsetY", V::FLOAT, {0.005f})}),
        effect("Bloom", BloomShader, bloomParameters(0.008f, 0.01f)),
        effect("BloomHD", BloomShader, bloomParameters(0.004f, 0.005f)),
        effect("Filter", FilterShader,
               {constant("offsetX", V::FLOAT, {0.008f}), constant("offsetY", V::FLOAT, {0.01f}),
                constant("offset", V::FLOAT, {0.f}), constant("weight0", V::FLOAT3, {0, 0, 0}),
                constant("weight1", V::FLOAT3, {0, 1, 0}), constant("weight2", V::FLOAT3, {0, 0, 0})}),
        effect("Flash", FlashShader,
               {constant("threshold", V::FLOAT4, {0, 0, 0, 0}), constant("blurOffsetX", V::FLOAT, {0.004f}),
                constant("blurOffsetY", V::FLOAT, {0.005f})}),
        effect("Lens", LensShader,
               {texture("texture1"), constant("scale", V::FLOAT, {-0.25f}), constant("uvScale", V::FLOAT, {1.f}),
                constant("offsetX", V::FLOAT, {0.03125f}), constant("offsetY", V::FLOAT, {0.1875f})}),
        effect("DepthOfField", DepthOfFieldShader,
               {constant("scale", V::FLOAT, {0.004f}), constant("focus", V::FLOAT, {1.f})}),
        effect("RadialBlur", RadialBlurShader,
               {constant("blurwidth", V::FLOAT, {-0.0001f}), constant("radiusSQ", V::FLOAT, {1.f}),
                constant("center", V::FLOAT2, {0.5f, 0.5f}), constant("factorX", V::FLOAT, {1.f}),
                constant("factorY", V::FLOAT, {1.f})}),
        effect("ShockWave", ShockWaveShader,
               {constant("timeFactor", V::FLOAT, {0.f}), constant("shockParams", V::FLOAT3, {10.f, 0.8f, 0.1f}),
                constant("center", V::FLOAT2, {0.5f, 0.5f})}),
    };
}

// A hemisphere's normals, x and y in red and green around 128.
std::vector<unsigned char> sphereNormals() {
    // The map is square, 32 x 32 texels of four bytes each.
    const int side = 32;
    TgaFileFields tga;
    tga.width = side;
    tga.height = side;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Taken at the texel's centre, which keeps the map symmetric: columns 0 and 31 give
            // -0.96875 and 0.96875, and no column gives exactly 0.
            const float nx = (float(x) + 0.5f) / float(side) * 2.f - 1.f;
            const float ny = (float(y) + 0.5f) / float(side) * 2.f - 1.f;
            const float r2 = nx * nx + ny * ny;
            // Texels outside the circle, the map's corners, get a normal pointing straight out, so
            // the lens hardly moves the picture there.
            const float inside = r2 < 1.f ? 1.f : 0.f;
            // The test keeps a negative value from the square root, which would give a NaN.
            const float nz = inside > 0.f ? std::sqrt(1.f - r2) : 1.f;
            // Maps -1 to 1 onto 0 to 255. Zero gives 127.5, which lround takes up to 128; the
            // shader reads that back as about 0.004, not quite zero. The inputs stay within -1 to
            // 1, so the result fits a byte.
            const auto channel = [](float v) { return uint8_t(std::lround((v * 0.5f + 0.5f) * 255.f)); };
            // Stored blue, green, red, alpha.
            tga.pixels.push_back(channel(nz));
            // Multiplying by inside flattens y, and x on the next line, to zero beyond the circle.
            tga.pixels.push_back(channel(ny * inside));
            tga.pixels.push_back(channel(nx * inside));
            tga.pixels.push_back(255);
        }
    return makeTga(tga);
}

} // namespace

// Returns name and content pairs: the database, the vertex shader and the normal map first, then
// the fragment shaders. Nothing is written to disk here.
std::vector<std::pair<std::string, std::vector<unsigned char>>> SamplePostEffectFiles() {
    // The length leaves out the terminating zero, so the file holds the shader text alone.
    auto text = [](const char* t) { return std::vector<unsigned char>(t, t + std::char_traits<char>::length(t)); };
    ColladaDbWriter db;
    // Has to come before build() below, which takes what the writer holds at that moment.
    writeEffects(db, postEffects());
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files = {
        {"PostEffect.bdae", db.build()}, {QuadVertexFile, text(QuadVertexText)}, {"sphere_normal.tga", sphereNormals()}};
    // Each fragment shader is listed once, though "Bloom" and "BloomHD" both name the same one. A
    // shader added for a new effect must be entered here as well, or the database would name a
    // file that is not returned.
    for (const SShader* shader : {&CopyShader, &PhotoShader, &BloomShader, &FilterShader, &FlashShader, &LensShader,
                                  &DepthOfFieldShader, &RadialBlurShader, &ShockWaveShader})
        files.push_back({shader->file, text(shader->text)});
    return files;
}

} // namespace kvwriters
