#pragma once

namespace quarn {
namespace video {

// The built-in material types; each has an effect of the same name in the
// built-in effects file. Type 5 is a placeholder and gets no renderer.
enum E_MATERIAL_TYPE {
    EMT_UNLIT_NON_TEXTURED = 0,
    EMT_UNLIT_NON_TEXTURED_BLEND,
    EMT_UNLIT_NON_TEXTURED_BLEND_MATERIAL_COLOR,
    EMT_UNLIT_NON_TEXTURED_NO_DEPTH,
    EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH,
    EMT_PLACEHOLDER_5,
    EMT_UNLIT_TEXTURED_BLEND,
    EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH,
    EMT_UNLIT_TEXTURED_ADDITIVE_BLEND_NO_DEPTH_NO_CULLING,
    EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING,
    EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH,
    EMT_UNLIT_TEXTURED_NO_DEPTH,
    EMT_UNLIT_CUBE_MAP_NO_DEPTH,
    EMT_UNLIT_TEXTURED_BLEND_COLOR_FILTER,
    EMT_UNLIT_MULTI_TEXTURED_BLEND,
    EMT_UNLIT_TWO_TEXTURE_LERP_NO_MATRICES,
    EMT_FORCE_COMMIT_TEXTURE,
    EMT_COUNT
};

// The name of a table entry that has no built-in renderer.
extern const char* const MaterialTypePlaceholderName;

// Names in value order, ended by a null pointer; the argument only picks the
// overload and is never read.
const char* const* getStringsInternal(const E_MATERIAL_TYPE*);

} // namespace video
} // namespace quarn
