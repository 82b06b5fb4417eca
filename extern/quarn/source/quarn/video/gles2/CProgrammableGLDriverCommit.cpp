// Feeding the GLSL programs: the pass's program, the uniforms its bindings
// name (from the material and from the global parameters), the automatic
// uniforms the driver computes itself, and the transforms they read.
#include "CProgrammableGLDriver.h"

#include "CGLBufferBase.h"
#include "CGLSLShader.h"
#include "GLEnumMaps.h"

#include "quarn/core/Printer.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/core/Timer.h"
#include "quarn/video/driver/material/CGlobalMaterialParameterManager.h"
#include "quarn/video/shader/CLight.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/texture/CTextureManager.h"
#include "quarn/video/buffer/CVertexStreams.h"
#include "quarn/video/driver/ITexture.h"
#include "quarn/video/shader/SShaderParameterTypeInspection.h"

#include <algorithm>
#include <cstring>

namespace quarn {
namespace video {

using detail::gl;

namespace {

typedef detail::SShaderParameterTypeInspection Inspection;

// The top bit of a binding's slot picks the stage and the low 15 bits index that stage's parameter
// definitions: 0x8003 is fragment parameter 3, 0x0003 is vertex parameter 3.
const u16 StageBit = 0x8000;
// Maps a colour channel of 0..255 to 0..1, so 51 becomes 0.2 and 255 becomes 1.
const f32 ColorScale = 1.0f / 255.0f;

// What a program reads for an attribute the streams do not supply.
const f32 DefaultAttributeValue[EVA_COUNT][4] = {
    {0, 0, 0, 1}, // Position
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, // TexCoord0-3
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, // TexCoord4-7
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, // TexCoord8-11
    {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, // TexCoord12-15
    {0, 0, 1, 1},                                           // Normal
    {1, 1, 1, 1}, {1, 1, 1, 1},                             // Color0, Color1
    {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, // Tangent0-3
    {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, // Binormal0-3
    {0, 0, 0, 1},                                           // SkinWeights
    {0, 0, 0, 1},                                           // SkinIndices
};
static_assert(sizeof(DefaultAttributeValue) / sizeof(DefaultAttributeValue[0]) == EVA_COUNT,
              "one default per vertex attribute");

// Matrices, textures and lights lie in a parameter block as pointers. The bytes are copied out, so
// the slot need not be aligned for a pointer.
template <class T>
T* loadPointer(const u8* slot) {
    T* pointer;
    std::memcpy(&pointer, slot, sizeof(pointer));
    return pointer;
}

// A matrix parameter that was never pointed at anything is sent as identity rather than skipped.
const GLfloat* matrixOrIdentity(const core::matrix4* m) {
    return m ? m->pointer() : core::IdentityMatrix.pointer();
}

// The transpose argument has to be GL_FALSE in OpenGL ES 2, so the matrix goes out in its own
// memory order.
void sendMatrix(GLint location, const core::matrix4& m) { gl().glUniformMatrix4fv(location, 1, GL_FALSE, m.pointer()); }

// Integer (and colour) channels become 0..1 or -1..1, except positions and
// bone indices, which are used as numbers.
bool isNormalised(u16 valueType, u16 attribute) {
    // A byte colour channel of 255 thus reads as 1.0 in the shader, while a bone index of 7 stays
    // 7.0.
    return valueType != EVAVT_FLOAT && attribute != EVA_POSITION && attribute != EVA_SKIN_INDICES;
}

} // namespace

void CProgrammableGLDriver::setTransform(E_TRANSFORMATION_STATE state, const core::matrix4& matrix) {
    if ((u32)state >= ETS_COUNT)
        return;
    // This copy stays exactly as the caller gave it. The camera's near and far values are read
    // from it, and the world matrix is put back from it after a draw with quantised positions.
    m_transforms[state] = matrix;
    switch (state) {
    case ETS_VIEW:
        // The flush comes before the shader copy changes, so that the matrix uniforms of the
        // pending batch still use the old view.
        flush();
        m_shaderTransforms.setTransform(state, matrix);
        break;
    case ETS_WORLD:
        // Batched geometry is baked in world space: no flush.
        m_shaderTransforms.setTransform(state, matrix);
        break;
    case ETS_PROJECTION: {
        flush();
        // The conversion works in place, so it gets its own copy; neither the caller's matrix nor
        // m_transforms sees the converted form.
        core::matrix4 projection(matrix);
        CShaderTransforms::fixUpProjectionMatrix(projection, getFlipY(), *this);
        m_shaderTransforms.setTransform(state, projection);
        break;
    }
    // Other states have no shader copy and are only stored in m_transforms.
    default:
        break;
    }
}

// A null shader, or one that is not a CGLSLShader, puts program 0 in use but is still recorded as
// current. The record is a plain pointer that holds no reference, which is why onShaderDestroyed
// has to watch for the current shader.
void CProgrammableGLDriver::commitShader(const IShader* shader) {
    const CGLSLShader* program = dynamic_cast<const CGLSLShader*>(shader);
    gl().glUseProgram(program ? program->getProgramObject() : 0);
    m_currentShader = shader;
}

// Compares with the recorded shader, so consecutive passes with the same program cost one
// glUseProgram. This holds only while the record matches OpenGL; after foreign code has run,
// restoreShadowState must set the program again.
void CProgrammableGLDriver::commitPassShader(const SRenderPass& pass) {
    if (pass.shader.get() != m_currentShader)
        commitShader(pass.shader.get());
}

// glUniform calls act on the program in use, so the pass's shader must have been committed before.
// A current material must also be set by then, as it is dereferenced whenever there are a shader
// and bindings.
void CProgrammableGLDriver::commitPassDirectParameters(const SRenderPass& pass) {
    u32 unit = 0;
    if (m_currentShader && pass.bindings)
        commitCurrentMaterialParametersAux(*m_currentShader, *m_currentMaterial, pass.bindings,
                                           pass.bindings + pass.directCount, unit);
}

void CProgrammableGLDriver::commitPassDrawParameters(const SRenderPass& pass, const CVertexStreams& streams,
                                                     const u8* attributeMap) {
    if (!m_currentShader)
        return;
    if (pass.bindings) {
        // A pass keeps its bindings in one array: direct, then indirect, then global. With
        // directCount 3, indirectCount 2 and bindingCount 7, entries 0-2 are direct, 3-4 indirect
        // and 5-6 global.
        const SShaderParameterBinding* indirect = pass.bindings + pass.directCount;
        const SShaderParameterBinding* global = indirect + pass.indirectCount;
        // Global textures take the units after the material's, so that
        // neither replaces the other's binding.
        u32 unit = 0;
        commitCurrentMaterialParametersAux(*m_currentShader, *m_currentMaterial, indirect, global, unit);
        if (m_globalParameters)
            commitCurrentMaterialParametersAux(*m_currentShader, *m_globalParameters, global,
                                               pass.bindings + pass.bindingCount, unit);
    }
    // Sent for a pass without bindings too, since these values come from the driver and not from
    // the material.
    commitCurrentMaterialAutomaticParameters(*m_currentShader, streams, attributeMap);
}

void CProgrammableGLDriver::commitCurrentMaterialDirectParameters(u8 pass) {
    // A pass the current technique does not have yields null, and then nothing is sent.
    const SRenderPass* p = getCurrentPass(pass);
    if (p)
        commitPassDirectParameters(*p);
}

void CProgrammableGLDriver::commitCurrentMaterialIndirectParameters(u8 pass, const CVertexStreams& streams,
                                                                    const u8* attributeMap) {
    const SRenderPass* p = getCurrentPass(pass);
    if (p)
        commitPassDrawParameters(*p, streams, attributeMap);
}

// Joins the two ends of each binding: the slot finds the uniform in the program, and the source id
// finds the value's definition in the material or the global parameters. The field named index
// differs between them: in the value's definition it is a byte offset into the parameter block, in
// the uniform's definition it is the OpenGL location.
template <class TSource>
void CProgrammableGLDriver::commitCurrentMaterialParametersAux(const IShader& program, const TSource& source,
                                                               const SShaderParameterBinding* first,
                                                               const SShaderParameterBinding* last, u32& unit) {
    const u8* block = source.getParameterBlock();
    for (const SShaderParameterBinding* b = first; b != last; ++b) {
        const E_SHADER_STAGE stage = (b->slot & StageBit) ? ESS_FRAGMENT : ESS_VERTEX;
        const u16 index = (u16)(b->slot & ~StageBit);
        // An id the source does not hold (a global removed since the
        // renderer was built) sends nothing.
        const SShaderParameterDef* value = source.getParameterDef(b->source);
        // The slot index is checked against the program at hand, and a source without a block
        // sends nothing. A skipped uniform keeps the value the program already had.
        if (index >= program.getParameterCount(stage) || !value || !block)
            continue;
        commitParameterValue(program.getParameterDefinitions(stage)[index], *value, block + value->index, unit);
    }
}

// The template's body is visible only in this file, so both kinds of source are instantiated here.
template void CProgrammableGLDriver::commitCurrentMaterialParametersAux<CMaterial>(
    const IShader&, const CMaterial&, const SShaderParameterBinding*, const SShaderParameterBinding*, u32&);
template void CProgrammableGLDriver::commitCurrentMaterialParametersAux<CGlobalMaterialParameterManager>(
    const IShader&, const CGlobalMaterialParameterManager&, const SShaderParameterBinding*,
    const SShaderParameterBinding*, u32&);

// The value's type, not the uniform's, chooses the upload; the uniform gives the location and
// limits the count. A uniform array of 4 fed by a value of 2 gets its first two elements and keeps
// the rest. Integer and float values go straight from the block, while matrices, colours, textures
// and lights are first resolved or converted.
void CProgrammableGLDriver::commitParameterValue(const SShaderParameterDef& uniform, const SShaderParameterDef& value,
                                                 const u8* data, u32& unit) {
    // Never more elements than the value holds.
    const GLsizei count = (GLsizei)std::min(uniform.arraySize, value.arraySize);
    const GLint location = (GLint)uniform.index;
    if (count <= 0)
        return;
    const GLint* ints = reinterpret_cast<const GLint*>(data);
    const GLfloat* floats = reinterpret_cast<const GLfloat*>(data);
    switch (value.valueType) {
    case ESPVT_INT:
        gl().glUniform1iv(location, count, ints);
        break;
    case ESPVT_INT2:
        gl().glUniform2iv(location, count, ints);
        break;
    case ESPVT_INT3:
        gl().glUniform3iv(location, count, ints);
        break;
    case ESPVT_INT4:
        gl().glUniform4iv(location, count, ints);
        break;
    case ESPVT_FLOAT:
        gl().glUniform1fv(location, count, floats);
        break;
    case ESPVT_FLOAT2:
        gl().glUniform2fv(location, count, floats);
        break;
    case ESPVT_FLOAT3:
        gl().glUniform3fv(location, count, floats);
        break;
    case ESPVT_FLOAT4:
    case ESPVT_COLORF:
        gl().glUniform4fv(location, count, floats);
        break;
    case ESPVT_FLOAT4X4: {
        const u32 step = Inspection::ValueTypeSize[ESPVT_FLOAT4X4];
        // The slot holds a pointer and not the 16 floats, so a single matrix can be sent from
        // where it lives without a copy.
        if (count == 1) {
            gl().glUniformMatrix4fv(location, 1, GL_FALSE, matrixOrIdentity(loadPointer<const core::matrix4>(data)));
            break;
        }
        // The matrices of an array may lie anywhere, but glUniformMatrix4fv wants them back to
        // back: matrix k is gathered at float k * 16, so the third starts at 32. If the buffer
        // cannot be had, the uniform keeps its old values.
        core::SScopedProcessArray<GLfloat> matrices((std::size_t)count * 16);
        if (!matrices)
            break;
        for (GLsizei k = 0; k < count; ++k)
            std::memcpy(matrices + k * 16, matrixOrIdentity(loadPointer<const core::matrix4>(data + k * step)),
                        16 * sizeof(GLfloat));
        gl().glUniformMatrix4fv(location, count, GL_FALSE, matrices.get());
        break;
    }
    case ESPVT_SAMPLER2D:
    case ESPVT_SAMPLER3D:
    case ESPVT_SAMPLERCUBE:
    case ESPVT_SAMPLERRECT:
        commitTextureParameter(uniform, value, data, unit);
        break;
    case ESPVT_COLOR: {
        core::SScopedProcessArray<GLfloat> colors((std::size_t)count * 4);
        if (!colors)
            break;
        // Each packed colour becomes four floats in the order red, green, blue, alpha, read
        // through the accessors so that SColor's byte order does not matter.
        for (GLsizei k = 0; k < count; ++k) {
            SColor c;
            std::memcpy(&c, data + k * sizeof(SColor), sizeof(SColor));
            colors[k * 4 + 0] = (f32)c.getRed() * ColorScale;
            colors[k * 4 + 1] = (f32)c.getGreen() * ColorScale;
            colors[k * 4 + 2] = (f32)c.getBlue() * ColorScale;
            colors[k * 4 + 3] = (f32)c.getAlpha() * ColorScale;
        }
        gl().glUniform4fv(location, count, colors.get());
        break;
    }
    case ESPVT_LIGHT:
        // Only the first light of the value is read, whatever the count.
        commitLightParameter(loadPointer<const CLight>(data), uniform);
        break;
    default:
        // ubyte, float2x2 and float3x3 have no upload.
        break;
    }
}

// Element k of a sampler array goes to the k-th unit after the ones already
// used by this group, and the uniform's elements are set to those units.
void CProgrammableGLDriver::commitTextureParameter(const SShaderParameterDef& uniform,
                                                   const SShaderParameterDef& value, const u8* data, u32& unit) {
    // Relies on the sampler value types following the same order as the texture types, with
    // ESPVT_SAMPLER2D matching type 0. A new sampler type has to keep both enumerations in step.
    const E_TEXTURE_TYPE type = (E_TEXTURE_TYPE)(value.valueType - ESPVT_SAMPLER2D);
    const u32 step = Inspection::ValueTypeSize[value.valueType];
    const u32 count = std::min(uniform.arraySize, value.arraySize);
    GLint units[MAX_TEXTURE_UNITS];
    u32 sent = 0;
    for (u32 k = 0; k < count; ++k) {
        ITexture* texture = loadPointer<ITexture>(data + k * step);
        // An empty slot and a texture that failed to bind get different placeholders, each of the
        // sampler's own type. Without a texture manager an empty slot stays null and ends the loop
        // below.
        if (!texture && m_textureManager)
            texture = m_textureManager->getPlaceHolder(EPH_TEXTURE_NOT_FOUND, type);
        else if (texture && texture->hasBindFailed() && m_textureManager)
            texture = m_textureManager->getPlaceHolder(EPH_BIND_FAILED, type);
        // Keeps a reference for the rest of this round, while the texture is queried and bound.
        const boost::intrusive_ptr<ITexture> held(texture);
        // A bias uniform reads the first texture's bias and binds nothing.
        if (uniform.type == ESPT_TEXTURE_BIAS) {
            if (texture)
                gl().glUniform1f((GLint)uniform.index, texture->getLODBias());
            return;
        }
        // The first element that cannot be bound ends the array; those before it are still sent.
        // The sent test also keeps the writes inside units.
        if (!texture || sent >= MAX_TEXTURE_UNITS || !setTexture(unit, texture, texture->getType()))
            break;
        // The unit advances only after a successful bind. Entering with unit 2 and three textures
        // sends 2, 3, 4 and leaves unit at 5 for the next parameter.
        units[sent++] = (GLint)unit++;
    }
    if (sent)
        gl().glUniform1iv((GLint)uniform.index, (GLsizei)sent, units);
}

void CProgrammableGLDriver::commitLightParameter(const CLight* light, const SShaderParameterDef& uniform) {
    if (!light)
        return;
    const GLint location = (GLint)uniform.index;
    const core::matrix4* transform = light->getAbsoluteTransformation();
    // A light without a transformation is treated as sitting at the origin and pointing along +Z,
    // which is what identity gives below.
    const core::matrix4& m = transform ? *transform : core::IdentityMatrix;
    // The uniform's declared type decides how many components go out. For positions, directions
    // and colours, a type other than these two gets nothing.
    const bool three = uniform.valueType == ESPVT_FLOAT3;
    const bool four = uniform.valueType == ESPVT_FLOAT4;
    GLfloat v[4];
    switch (uniform.type) {
    case ESPT_LIGHT_POSITION:
    case ESPT_LIGHT_DIRECTION:
        // Elements 8-10 are the matrix's Z axis and 12-14 its translation. A directional light has
        // no useful position, so a position uniform gets its direction instead; in a vec4 the last
        // component tells them apart, 0 for a direction and 1 for a point.
        if (uniform.type == ESPT_LIGHT_DIRECTION || light->getType() == ELT_DIRECTIONAL) {
            v[0] = m[8], v[1] = m[9], v[2] = m[10], v[3] = 0.f;
        } else {
            v[0] = m[12], v[1] = m[13], v[2] = m[14], v[3] = 1.f;
        }
        if (three)
            gl().glUniform3fv(location, 1, v);
        else if (four)
            gl().glUniform4fv(location, 1, v);
        break;
    case ESPT_LIGHT_ATTENUATION: {
        const core::vector3df& a = light->getAttenuation();
        v[0] = a.X, v[1] = a.Y, v[2] = a.Z;
        gl().glUniform3fv(location, 1, v);
        break;
    }
    case ESPT_LIGHT_AMBIENT_COLOR:
    case ESPT_LIGHT_DIFFUSE_COLOR:
    case ESPT_LIGHT_SPECULAR_COLOR: {
        const SColorf& c = uniform.type == ESPT_LIGHT_AMBIENT_COLOR   ? light->getAmbientColor()
                           : uniform.type == ESPT_LIGHT_DIFFUSE_COLOR ? light->getDiffuseColor()
                                                                      : light->getSpecularColor();
        v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = c.a;
        if (three)
            gl().glUniform3fv(location, 1, v);
        else if (four)
            gl().glUniform4fv(location, 1, v);
        break;
    }
    case ESPT_LIGHT_SPOT_EXPONENT:
        gl().glUniform1f(location, light->getFalloff());
        break;
    case ESPT_LIGHT_SPOT_CUTOFF:
        gl().glUniform1f(location, light->getOuterCone());
        break;
    default:
        break;
    }
}

void CProgrammableGLDriver::commitCurrentMaterialAutomaticParameters(const IShader& program,
                                                                     const CVertexStreams& streams,
                                                                     const u8* attributeMap) {
    // Quantised positions: the world matrix expands them for this draw.
    bool dequantised = false;
    // The map gives the stream that supplies an attribute; an index at or past the stream count
    // means that no stream does.
    const u8 j = attributeMap[EVA_POSITION];
    if (j < streams.getStreamCount()) {
        const u32 a = streams.begin()[j].getAttribute();
        // Attribute a has its flag at bit 2 + a and its transform at index a, so attribute 0 tests
        // mask 4 and uses the first transform. The count covers texture coordinates only, hence <=
        // to leave room for the position's entry.
        if (a <= streams.getTextureCoordTransformCount() && (streams.getFlags() & (1u << (2 + a)))) {
            const CVertexStreams::STransform& t = streams.getTransforms()[a];
            m_shaderTransforms.dequantiseWorld(t.offset, t.scale);
            dequantised = true;
        }
    }
    for (u32 stage = 0; stage < ESS_COUNT; ++stage) {
        const SShaderParameterDef* defs = program.getParameterDefinitions((E_SHADER_STAGE)stage);
        // The automatic uniforms are the first count entries of a stage's definitions. A uniform
        // listed by both stages is sent once for each.
        const u16 count = program.getAutomaticParameterCount((E_SHADER_STAGE)stage);
        for (u16 k = 0; defs && k < count; ++k)
            commitAutomaticParameter(defs[k]);
    }
    // Only the shader copy was changed, so the caller's world matrix restores it. Otherwise the
    // expansion would leak into the next draw, which may have other offsets or none.
    if (dequantised)
        m_shaderTransforms.setTransform(ETS_WORLD, m_transforms[ETS_WORLD]);
}

void CProgrammableGLDriver::commitAutomaticParameter(const SShaderParameterDef& uniform) {
    const GLint location = (GLint)uniform.index;
    const u32 type = uniform.type;
    const u8 valueType = uniform.valueType;
    // Depends on the enumeration's order: model, view and projection come first and are stored
    // matrices, and the types after them are products or inverses looked up by their distance from
    // FirstDerivedType.
    if (type >= ESPT_MODEL_MATRIX && type <= ESPT_PROJECTION_MATRIX_INVERSE_TRANSPOSE) {
        if (valueType != ESPVT_FLOAT4X4)
            return;
        if (type <= ESPT_PROJECTION_MATRIX)
            sendMatrix(location, m_shaderTransforms.getTransform(
                                     type == ESPT_MODEL_MATRIX  ? ETS_WORLD
                                     : type == ESPT_VIEW_MATRIX ? ETS_VIEW
                                                                : ETS_PROJECTION));
        else
            sendMatrix(location, m_shaderTransforms.getDerived(type - CShaderTransforms::FirstDerivedType));
        return;
    }
    const IRenderTarget* target = getCurrentRenderTarget();
    // A current render target brings its own viewport; otherwise the one in the render state
    // applies.
    const core::rect<s32> viewport = target ? target->getViewport() : m_renderState.getViewport().rectangle;
    const s32 width = viewport.LowerRightCorner.X - viewport.UpperLeftCorner.X;
    const s32 height = viewport.LowerRightCorner.Y - viewport.UpperLeftCorner.Y;
    switch (type) {
    case ESPT_POINT_SIZE:
        gl().glUniform1f(location, m_renderState.get().pointSize);
        break;
    case ESPT_CAMERA_NEAR_AND_FAR: {
        f32 nearValue = 0.f, farValue = 0.f;
        // Uses the caller's projection, because the shader copy has been converted to another clip
        // range. The integer form drops fractions: 0.5 and 1000 become 0 and 1000.
        CShaderTransforms::getCameraNearFar(m_transforms[ETS_PROJECTION], nearValue, farValue);
        const GLfloat f[2] = {nearValue, farValue};
        const GLint i[2] = {(GLint)nearValue, (GLint)farValue};
        if (valueType == ESPVT_FLOAT2)
            gl().glUniform2fv(location, 1, f);
        else if (valueType == ESPVT_INT2)
            gl().glUniform2iv(location, 1, i);
        break;
    }
    case ESPT_EYE_POSITION: {
        // The translation of the inverse view matrix is the camera's position in world space. The
        // vec4 form also reads element 15 as its last component.
        const core::matrix4& inverseView = m_shaderTransforms.getDerived(ESPT_VIEW_MATRIX_INVERSE -
                                                                         CShaderTransforms::FirstDerivedType);
        if (valueType == ESPVT_FLOAT4)
            gl().glUniform4fv(location, 1, inverseView.pointer() + 12);
        else
            gl().glUniform3fv(location, 1, inverseView.pointer() + 12);
        break;
    }
    case ESPT_VIEWPORT: {
        const GLint i[4] = {viewport.UpperLeftCorner.X, viewport.UpperLeftCorner.Y, width, height};
        const GLfloat f[4] = {(f32)i[0], (f32)i[1], (f32)i[2], (f32)i[3]};
        if (valueType == ESPVT_FLOAT4)
            gl().glUniform4fv(location, 1, f);
        else if (valueType == ESPVT_INT4)
            gl().glUniform4iv(location, 1, i);
        break;
    }
    case ESPT_VIEWPORT_DIMENSIONS: {
        const GLint i[2] = {width, height};
        const GLfloat f[2] = {(f32)width, (f32)height};
        if (valueType == ESPVT_FLOAT2)
            gl().glUniform2fv(location, 1, f);
        else if (valueType == ESPVT_INT2)
            gl().glUniform2iv(location, 1, i);
        break;
    }
    case ESPT_VIEWPORT_DIMENSIONS_INVERSE: {
        // Gives the size of a pixel as a fraction of the viewport: a width of 800 yields 0.00125.
        const GLfloat f[2] = {1.f / (f32)width, 1.f / (f32)height};
        if (valueType == ESPVT_FLOAT2)
            gl().glUniform2fv(location, 1, f);
        break;
    }
    case ESPT_TIME: {
        // The uniform's type also sets the unit: a float gets seconds and an int milliseconds, so
        // 1500 is sent as 1.5 or 1500.
        const GLint milliseconds = (GLint)os::Timer::getTime();
        if (valueType == ESPVT_FLOAT)
            gl().glUniform1f(location, (f32)milliseconds / 1000.f);
        else if (valueType == ESPVT_INT)
            gl().glUniform1iv(location, 1, &milliseconds);
        break;
    }
    default:
        break;
    }
}

// Walks the attributes the program declares, not the streams, so that each known one gets either
// an array or a constant. The arrays to enable are collected in mask and switched at the end, and
// only where they differ from the last draw. Without a current shader the arrays stay as they
// were.
void CProgrammableGLDriver::setupArrays(const CVertexStreams& streams, const u8* attributeMap) {
    const IShader* program = m_currentShader;
    if (!program)
        return;
    const SShaderVertexAttributeDef* defs = program->getVertexAttributeDefinitions();
    const u8 defCount = program->getVertexAttributeCount();
    u32 mask = 0;
    const IBuffer* previous = 0;
    std::uintptr_t base = 0;
    for (u8 d = 0; defs && d < defCount; ++d) {
        const u16 attribute = defs[d].attribute;
        const GLuint location = defs[d].location;
        if (attribute >= EVA_COUNT)
            continue;
        const u8 j = attributeMap[attribute];
        const SVertexStream* stream = j < streams.getStreamCount() ? streams.begin() + j : 0;
        IBuffer* buffer = stream ? stream->getBuffer().get() : 0;
        // Attributes interleaved in one buffer usually follow each other, so the buffer is
        // prepared once and its base reused until another buffer turns up.
        if (buffer && buffer != previous) {
            base = prepareBuffer(*buffer);
            previous = buffer;
        }
        // With neither a base address nor an OpenGL name, the buffer has nothing to read from and
        // counts as absent.
        const bool missing = !buffer || (!base && !static_cast<const CGLBufferBase*>(buffer)->getGLName());
        if (missing) {
            const f32* v = DefaultAttributeValue[attribute];
            // OpenGL reads this constant only while the attribute's array is disabled; the mask
            // bit stays clear, so the loop below sees to that.
            gl().glVertexAttrib4f(location, v[0], v[1], v[2], v[3]);
            continue;
        }
        // With a zero base the last argument is just the stream's offset, as OpenGL expects for a
        // buffer object; otherwise it is an address in memory.
        gl().glVertexAttribPointer(location, stream->getComponentCount(),
                                   detail::lookUpGL(detail::VertexAttributeTypeMap, stream->getValueType()),
                                   isNormalised(stream->getValueType(), attribute) ? GL_TRUE : GL_FALSE,
                                   stream->getStride(),
                                   reinterpret_cast<const void*>(base + stream->getAddressOffset()));
        if (location < MAX_VERTEX_ATTRIBUTE_MASK_BITS)
            mask |= 1u << location;
    }
    u32& enabled = m_commonShadowState.enabledVertexAttributeArrays;
    // Visits only the arrays whose state differs, lowest first, clearing one bit each round. With
    // 0111 enabled and 0101 wanted, changed is 0010 and only array 1 is disabled.
    for (u32 changed = enabled ^ mask; changed; changed &= changed - 1) {
        const GLuint location = (GLuint)__builtin_ctz(changed);
        if (mask & (1u << location))
            gl().glEnableVertexAttribArray(location);
        else
            gl().glDisableVertexAttribArray(location);
    }
    // The record must match what was just set: the next call compares against it, and
    // restoreShadowState rebuilds the arrays from it.
    enabled = mask;
}

} // namespace video
} // namespace quarn
