/*
 * Fills m_formats, the driver's table with one record per pixel format, from the extensions the
 * context reports. A record names the format a texture is really stored in, the format to render
 * to, the three OpenGL upload values and the renderbuffer format, with zero where OpenGL has
 * nothing to offer. initPixelFormatTable takes one snapshot of the extensions, derives the shared
 * fallbacks from it and writes the records through row and uploadRow. The extension queries must
 * already give their final answers when it runs, because nothing here looks at them again.
 */
#include "CCommonGLDriverBase.h"

namespace quarn {
namespace video {

// The table is written entry by entry, so a new format would be left without a record; a changed
// count stops the build until one is added below.
static_assert(CCommonGLDriverBase::FORMAT_COUNT == 39, "one record per pixel format L8 .. STENCIL8");

namespace {

// The extensions that decide the table, read once.
struct SFormatExtensions {
    bool rgba8;      // 8-bit RGBA render buffers
    bool oesRgb8;    // 8-bit RGB render buffers as well
    // Brings RGBA but no RGB render buffers, which is why the RGB fallbacks test it after oesRgb8.
    bool armRgba8;
    bool bgra;
    bool appleBgra;  // takes GL_RGBA as the internal format of BGRA data
    bool rev2101010;
    bool dxt1;
    bool s3tc;
    bool atc;
    bool pvrtc;
    bool half;
    bool oesHalf;
    bool floats;
    bool oesFloat;
    bool depthTexture;
    bool depth24;
    bool depth32;
    bool packedDepthStencil;
    bool stencil1;
    bool stencil4;
    bool stencil8;
};

// The struct starts uninitialised, so a field added to it has to be assigned here too. The
// combined flags are built from fields set just before them, which fixes the order of those lines.
SFormatExtensions readExtensions(const CCommonGLDriverBase& driver) {
    SFormatExtensions e;
    const auto has = [&driver](E_GL_EXTENSION x) { return driver.queryExtension(x); };
    e.oesRgb8 = has(EGLX_OES_rgb8_rgba8);
    e.armRgba8 = has(EGLX_ARM_rgba8);
    e.rgba8 = e.oesRgb8 || e.armRgba8;
    e.appleBgra = has(EGLX_APPLE_texture_format_BGRA8888);
    e.bgra = has(EGLX_EXT_texture_format_BGRA8888) || e.appleBgra || has(EGLX_IMG_texture_format_BGRA8888);
    e.rev2101010 = has(EGLX_EXT_texture_type_2_10_10_10_REV);
    e.s3tc = has(EGLX_EXT_texture_compression_s3tc);
    // The full S3TC extension includes DXT1, so s3tc never holds without dxt1.
    e.dxt1 = has(EGLX_EXT_texture_compression_dxt1) || e.s3tc;
    e.atc = has(EGLX_AMD_compressed_ATC_texture);
    e.pvrtc = has(EGLX_IMG_texture_compression_pvrtc);
    e.oesHalf = has(EGLX_OES_texture_half_float);
    // True also for the desktop pair of float textures plus a half-float type; oesHalf stays
    // separate because the upload values depend on it alone.
    e.half = (has(EGLX_ARB_texture_float) && (has(EGLX_ARB_half_float_pixel) || has(EGLX_NV_half_float))) ||
             e.oesHalf;
    e.oesFloat = has(EGLX_OES_texture_float);
    e.floats = has(EGLX_ARB_texture_float) || e.oesFloat;
    e.depthTexture = has(EGLX_OES_depth_texture);
    e.depth24 = has(EGLX_OES_depth24);
    e.depth32 = has(EGLX_OES_depth32);
    e.packedDepthStencil =
        has(EGLX_EXT_packed_depth_stencil) || has(EGLX_NV_packed_depth_stencil) || has(EGLX_OES_packed_depth_stencil);
    e.stencil1 = has(EGLX_OES_stencil1);
    e.stencil4 = has(EGLX_OES_stencil4);
    e.stencil8 = has(EGLX_OES_stencil8);
    return e;
}

// Both formats are narrowed to 16 bits, EPF_UNKNOWN included, so a reader has to compare against
// the narrowed value.
SGLFormatInfo row(E_PIXEL_FORMAT texture, E_PIXEL_FORMAT render, u32 internalFormat, u32 format, u32 type,
                  u32 renderbufferFormat) {
    SGLFormatInfo info;
    info.textureFormat = (u16)texture;
    info.renderFormat = (u16)render;
    info.internalFormat = internalFormat;
    info.format = format;
    info.type = type;
    info.renderbufferFormat = renderbufferFormat;
    return info;
}

// The three upload values, or zeros when the condition does not hold.
SGLFormatInfo uploadRow(E_PIXEL_FORMAT texture, E_PIXEL_FORMAT render, bool usable, u32 internalFormat, u32 format,
                        u32 type) {
    // The two formats are kept even when the upload values are zeroed, so the record still leads
    // to its substitute. The renderbuffer format is always 0 here; records that need one set it
    // afterwards.
    return usable ? row(texture, render, internalFormat, format, type, 0) : row(texture, render, 0, 0, 0, 0);
}

// Returns the first of the three that the context supports, or EPF_UNKNOWN if it has none. With
// only stencil8 present, the order 4, 8, 1 gives EPF_STENCIL8.
E_PIXEL_FORMAT firstStencil(const SFormatExtensions& e, E_PIXEL_FORMAT a, E_PIXEL_FORMAT b, E_PIXEL_FORMAT c) {
    const E_PIXEL_FORMAT order[3] = {a, b, c};
    for (u32 i = 0; i < 3; ++i) {
        // Whatever is not STENCIL1 or STENCIL4 is tested as STENCIL8, so only these three formats
        // may be passed.
        const bool present = order[i] == EPF_STENCIL1 ? e.stencil1 : order[i] == EPF_STENCIL4 ? e.stencil4 : e.stencil8;
        if (present)
            return order[i];
    }
    return EPF_UNKNOWN;
}

} // namespace

void CCommonGLDriverBase::initPixelFormatTable() {
    const SFormatExtensions e = readExtensions(*this);
    const E_PIXEL_FORMAT rgba8Or = e.rgba8 ? EPF_R8G8B8A8 : EPF_R4G4B4A4;
    // With only the ARM extension an RGB request widens to R8G8B8A8; with neither it drops to
    // R5G6B5, which OpenGL ES 2 always has.
    const E_PIXEL_FORMAT rgb8 = e.oesRgb8 ? EPF_R8G8B8 : e.armRgba8 ? EPF_R8G8B8A8 : EPF_R5G6B5;
    const E_PIXEL_FORMAT rgb8Or4444 = e.oesRgb8 ? EPF_R8G8B8 : e.armRgba8 ? EPF_R8G8B8A8 : EPF_R4G4B4A4;
    SGLFormatInfo* f = m_formats;

    f[EPF_L8] = row(EPF_L8, e.rgba8 ? EPF_R8G8B8A8 : EPF_R5G6B5, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0);
    f[EPF_L16] = row(EPF_L8, e.rgba8 ? EPF_R8G8B8A8 : EPF_R5G6B5, 0, 0, 0, 0);
    f[EPF_A8] = row(EPF_A8, EPF_R8G8B8A8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0);
    // Stored as L8A8, so its own upload values are never read.
    f[EPF_A8L8] = row(EPF_L8A8, rgba8Or, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0);
    f[EPF_L8A8] = row(EPF_L8A8, rgba8Or, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 0);
    f[EPF_R5G6B5] = row(EPF_R5G6B5, EPF_R5G6B5, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GL_RGB565);
    // Zeros, since pixels are stored as R4G4B4A4 and that record holds the upload values. The
    // other reordered formats below work the same way.
    f[EPF_A4R4G4B4] = row(EPF_R4G4B4A4, EPF_R4G4B4A4, 0, 0, 0, 0);
    f[EPF_R4G4B4A4] = row(EPF_R4G4B4A4, EPF_R4G4B4A4, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, GL_RGBA4);
    f[EPF_A1R5G5B5] = row(EPF_R5G5B5A1, EPF_R5G5B5A1, 0, 0, 0, 0);
    f[EPF_R5G5B5A1] = row(EPF_R5G5B5A1, EPF_R5G5B5A1, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, GL_RGB5_A1);
    f[EPF_R8G8B8] = row(EPF_R8G8B8, rgb8, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, e.oesRgb8 ? GL_RGB8_OES : 0);
    f[EPF_B8G8R8] = row(EPF_R8G8B8, rgb8, 0, 0, 0, 0);
    f[EPF_A8R8G8B8] = row(EPF_R8G8B8A8, EPF_R8G8B8A8, 0, 0, 0, 0);
    // The Apple extension wins when several are present: internal format GL_RGBA with format
    // GL_BGRA_EXT. The others use GL_BGRA_EXT for both, as OpenGL ES 2 wants them equal.
    f[EPF_B8G8R8A8] = uploadRow(e.bgra ? EPF_B8G8R8A8 : EPF_R8G8B8A8, e.rgba8 ? EPF_R8G8B8A8 : EPF_A4R4G4B4, e.bgra,
                                e.appleBgra ? GL_RGBA : GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE);
    f[EPF_R8G8B8A8] = row(EPF_R8G8B8A8, rgba8Or, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, e.rgba8 ? GL_RGBA8_OES : 0);
    f[EPF_A8B8G8R8] = row(EPF_R8G8B8A8, rgba8Or, 0, 0, 0, 0);
    f[EPF_A2B10G10R10] = row(e.rev2101010 ? EPF_A2B10G10R10 : EPF_R8G8B8A8, e.rgba8 ? EPF_R8G8B8A8 : EPF_R5G5B5A1,
                             e.rev2101010 ? GL_RGBA : 0, GL_RGBA,
                             e.rev2101010 ? GL_UNSIGNED_INT_2_10_10_10_REV_EXT : 0, 0);

    // Format and type stay 0 for compressed formats, because glCompressedTexImage2D takes only the
    // internal format.
    f[EPF_COMPRESSED_RGB_S3TC_DXT1] =
        uploadRow(e.dxt1 ? EPF_COMPRESSED_RGB_S3TC_DXT1 : EPF_R5G6B5, EPF_R5G6B5, e.dxt1,
                  GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0);
    // Falls back to R5G5B5A1, whose single alpha bit is all that DXT1 can carry.
    f[EPF_COMPRESSED_RGBA_S3TC_DXT1] =
        uploadRow(e.dxt1 ? EPF_COMPRESSED_RGBA_S3TC_DXT1 : EPF_R5G5B5A1, EPF_R5G5B5A1, e.dxt1,
                  GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0);
    // Needs the full extension, as the DXT1 one does not cover DXT3 or DXT5.
    f[EPF_COMPRESSED_RGBA_S3TC_DXT3] = uploadRow(e.s3tc ? EPF_COMPRESSED_RGBA_S3TC_DXT3 : EPF_R8G8B8A8, rgba8Or,
                                                 e.s3tc, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0);
    f[EPF_COMPRESSED_RGBA_S3TC_DXT5] = uploadRow(e.s3tc ? EPF_COMPRESSED_RGBA_S3TC_DXT5 : EPF_R8G8B8A8, rgba8Or,
                                                 e.s3tc, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0);
    f[EPF_COMPRESSED_ATC_RGB] =
        uploadRow(e.atc ? EPF_COMPRESSED_ATC_RGB : EPF_R8G8B8, EPF_R8G8B8, e.atc, GL_ATC_RGB_AMD, 0, 0);
    f[EPF_COMPRESSED_ATC_RGBA] = uploadRow(e.atc ? EPF_COMPRESSED_ATC_RGBA : EPF_R8G8B8A8, EPF_R8G8B8A8, e.atc,
                                           GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, 0, 0);
    f[EPF_COMPRESSED_ATC_ALPHA_INTERP] =
        uploadRow(e.atc ? EPF_COMPRESSED_ATC_ALPHA_INTERP : EPF_R8G8B8A8, EPF_R8G8B8A8, e.atc,
                  GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0);
    // Without the extension PVRTC is expanded to RGBA8 by our own decoder.
    f[EPF_COMPRESSED_RGB_PVRTC_2BPP] =
        uploadRow(e.pvrtc ? EPF_COMPRESSED_RGB_PVRTC_2BPP : EPF_R8G8B8A8, EPF_R5G6B5, e.pvrtc,
                  GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0);
    f[EPF_COMPRESSED_RGBA_PVRTC_2BPP] =
        uploadRow(e.pvrtc ? EPF_COMPRESSED_RGBA_PVRTC_2BPP : EPF_R8G8B8A8, EPF_R4G4B4A4, e.pvrtc,
                  GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0);
    f[EPF_COMPRESSED_RGB_PVRTC_4BPP] =
        uploadRow(e.pvrtc ? EPF_COMPRESSED_RGB_PVRTC_4BPP : EPF_R8G8B8A8, EPF_R5G6B5, e.pvrtc,
                  GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0);
    f[EPF_COMPRESSED_RGBA_PVRTC_4BPP] =
        uploadRow(e.pvrtc ? EPF_COMPRESSED_RGBA_PVRTC_4BPP : EPF_R8G8B8A8, EPF_R4G4B4A4, e.pvrtc,
                  GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0);

    // The half-float upload values follow the OES extension alone. Float
    // textures take unsized internal formats: OpenGL ES 2's float extensions
    // want the internal format equal to the format, and Mesa's ES 3 contexts
    // refuse the sized ones with these types.
    f[EPF_RGB16F] = uploadRow(e.half ? EPF_RGB16F : e.oesFloat ? EPF_RGB32F : EPF_R8G8B8A8, rgb8, e.oesHalf,
                              GL_RGB, GL_RGB, GL_HALF_FLOAT_OES);
    // With only OES_texture_float the texture becomes RGBA32F and the values here are zero; the
    // RGBA32F record supplies them.
    f[EPF_RGBA16F] = uploadRow(e.half ? EPF_RGBA16F : e.oesFloat ? EPF_RGBA32F : EPF_R8G8B8A8, rgb8Or4444, e.oesHalf,
                               GL_RGBA, GL_RGBA, GL_HALF_FLOAT_OES);
    f[EPF_RGB32F] = row(e.floats ? EPF_RGBA32F : e.oesHalf ? EPF_RGBA16F : EPF_R8G8B8A8, rgb8,
                        e.oesFloat ? GL_RGB : 0, e.floats ? GL_RGB : 0, e.floats ? GL_FLOAT : 0, 0);
    // Without float textures but with the OES half-float extension this is stored as RGBA16F,
    // whose record is filled in exactly that case.
    f[EPF_RGBA32F] = uploadRow(e.floats ? EPF_RGBA32F : e.oesHalf ? EPF_RGBA16F : EPF_R8G8B8A8, rgba8Or, e.floats,
                               GL_RGBA, GL_RGBA, GL_FLOAT);

    // Without depth textures there is no substitute to sample from, hence EPF_UNKNOWN; rendering
    // to a depth buffer still works.
    const E_PIXEL_FORMAT depthTexture16 = e.depthTexture ? EPF_DEPTH16 : EPF_UNKNOWN;
    f[EPF_DEPTH16] = uploadRow(depthTexture16, EPF_DEPTH16, e.depthTexture, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT,
                               GL_UNSIGNED_SHORT);
    // Must follow uploadRow, which writes 0 here. 16-bit depth render buffers are core in OpenGL
    // ES 2, so no extension is asked for.
    f[EPF_DEPTH16].renderbufferFormat = GL_DEPTH_COMPONENT16;
    // OES_depth_texture offers only 16-bit and 32-bit integer types, so a 24-bit depth texture is
    // stored as DEPTH16.
    f[EPF_DEPTH24] = row(depthTexture16, e.depth24 ? EPF_DEPTH24 : EPF_DEPTH16, 0, 0, 0,
                         e.depth24 ? GL_DEPTH_COMPONENT24_OES : 0);
    // Texture and render side fall back independently: with depthTexture and depth24 but no
    // depth32, it is sampled as DEPTH32 and rendered as DEPTH24.
    f[EPF_DEPTH32] = uploadRow(e.depthTexture ? EPF_DEPTH32 : EPF_UNKNOWN,
                               e.depth32 ? EPF_DEPTH32 : e.depth24 ? EPF_DEPTH24 : EPF_DEPTH16, e.depthTexture,
                               GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
    f[EPF_DEPTH32].renderbufferFormat = e.depth32 ? GL_DEPTH_COMPONENT32_OES : 0;
    // Packed or nothing: no separate depth and stencil pair is suggested here.
    f[EPF_DEPTH24_STENCIL8] = row(EPF_UNKNOWN, e.packedDepthStencil ? EPF_DEPTH24_STENCIL8 : EPF_UNKNOWN, 0, 0, 0,
                                  e.packedDepthStencil ? GL_DEPTH24_STENCIL8_OES : 0);
    f[EPF_STENCIL1] = row(EPF_UNKNOWN, firstStencil(e, EPF_STENCIL1, EPF_STENCIL4, EPF_STENCIL8), 0, 0, 0,
                          e.stencil1 ? GL_STENCIL_INDEX1_OES : 0);
    // Tries the wider STENCIL8 before STENCIL1, so bits are lost only when nothing larger exists.
    f[EPF_STENCIL4] = row(EPF_UNKNOWN, firstStencil(e, EPF_STENCIL4, EPF_STENCIL8, EPF_STENCIL1), 0, 0, 0,
                          e.stencil4 ? GL_STENCIL_INDEX4_OES : 0);
    // Core in OpenGL ES 2, so it is offered without asking; the stencil8 flag only steers the
    // fallbacks of the two smaller formats.
    f[EPF_STENCIL8] = row(EPF_UNKNOWN, EPF_STENCIL8, 0, 0, 0, GL_STENCIL_INDEX8);
}

} // namespace video
} // namespace quarn
