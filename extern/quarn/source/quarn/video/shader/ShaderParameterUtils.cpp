/*
 * Reads light, sampler and similar indices out of shader parameter names, and orders parameter
 * definitions so that the automatic ones come first. A name is lowered into scratch memory, then
 * searched for a keyword and the first digits after it; 255 stands for no number. The guess by
 * type adds a rule giving keywords and a fallback, and the light name builder uses the same digit
 * search. Without scratch memory the name functions answer as if the keyword were absent, and
 * sorting partitions in place. A table of material type names stands apart at the end.
 */
#include "quarn/video/shader/ShaderParameterUtils.h"

#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/video/shader/EMaterialType.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace quarn {
namespace video {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The name in lower case, in scratch memory that may overflow into the
// general heap while it is held.
class SLowerCaseName {
public:
    explicit SLowerCaseName(const char* name)
        : m_excess(true), m_text(name ? std::strlen(name) + 1 : 1) {
        // A failed allocation leaves get() null, which callers must allow for; a null name instead
        // gives an empty string.
        if (!m_text.get())
            return;
        std::size_t i = 0;
        for (; name && name[i]; ++i)
            m_text[i] = (char)std::tolower((unsigned char)name[i]);
        m_text[i] = 0;
    }
    const char* get() const { return m_text.get(); }

private:
    // Declared before m_text so that it is constructed first and destroyed last, covering both the
    // allocation and the release.
    core::SScopedEnableProcessBufferHeapExcess m_excess;
    core::SScopedProcessArray<char> m_text;
};

// The first run of digits after the first occurrence of keyword, as
// [begin, end); false when there is none.
bool findNumberAfter(const char* lowerName, const char* keyword, const char*& begin, const char*& end) {
    if (!lowerName)
        return false;
    const char* found = std::strstr(lowerName, keyword);
    if (!found)
        return false;
    // The digits need not touch the keyword: "lightcolor3" searched for "light" gives "3".
    const char* p = found + std::strlen(keyword);
    while (*p && !isDigit(*p))
        ++p;
    if (!*p)
        return false;
    begin = p;
    while (isDigit(*p))
        ++p;
    end = p;
    return true;
}

u8 numberAfter(const char* lowerName, const char* keyword) {
    const char* begin;
    const char* end;
    if (!findNumberAfter(lowerName, keyword, begin, end))
        return 255;
    // Only the low eight bits survive each step, so the value wraps modulo 256: "light300" goes 3,
    // 30, 44.
    u32 value = 0;
    for (const char* p = begin; p != end; ++p)
        value = (value * 10 + (u32)(*p - '0')) & 0xFFu;
    return (u8)value;
}

// Keywords by parameter type, tried in order, and the answer without a number.
struct SSubIdRule {
    // A null second entry ends the list early.
    const char* keywords[2];
    u8 fallback;
};

bool ruleFor(E_SHADER_PARAMETER_TYPE type, SSubIdRule& rule) {
    if (isLightMemberParameterType(type)) {
        rule = {{"light", 0}, 0};
    } else if (type == ESPT_CLIP_PLANE) {
        rule = {{"clipplane", "clip_plane"}, 0};
    } else if (type == ESPT_BONE_QUATERNIONS) {
        rule = {{"bonequat", "bone_quat"}, 255};
    } else if (type >= ESPT_FOG_DENSITY && type <= ESPT_FOG_COLOR) {
        rule = {{"fog", 0}, 0};
    } else if (type == ESPT_TEXTURE || type == ESPT_TEXTURE_BIAS) {
        rule = {{"sampler", "texture"}, 0};
    } else {
        return false;
    }
    return true;
}

} // namespace

// Stable partition: both groups keep their order, and the result is the number of automatic
// parameters, which is also the index of the first other one.
u16 sortParameters(SShaderParameterDef* definitions, u16 count) {
    if (count == 0)
        return 0;
    core::SScopedProcessArray<SShaderParameterDef> scratch(count);
    if (!scratch.get()) {
        // No scratch memory: the same stable partition in place.
        SShaderParameterDef* split = std::stable_partition(
            definitions, definitions + count, [](const SShaderParameterDef& d) { return isAutomaticParameterType(d.type); });
        return (u16)(split - definitions);
    }
    // The elements are constructed by hand in the scratch memory, so the loop before the return
    // must destroy all count of them.
    for (u16 i = 0; i < count; ++i)
        new (&scratch[i]) SShaderParameterDef(definitions[i]);
    u16 automatic = 0;
    u16 others = 0;
    // others never exceeds i, so packing the rest to the front of scratch overwrites only slots
    // already read. With O1 A1 O2 A2, where A is automatic, definitions starts A1 A2, scratch
    // starts O1 O2, and 2 is returned.
    for (u16 i = 0; i < count; ++i) {
        if (isAutomaticParameterType(scratch[i].type))
            definitions[automatic++] = scratch[i];
        else if (others != i)
            scratch[others++] = scratch[i];
        else
            ++others;
    }
    for (u16 i = 0; i < others; ++i)
        definitions[automatic + i] = scratch[i];
    for (u16 i = 0; i < count; ++i)
        scratch[i].~SShaderParameterDef();
    return automatic;
}

// The keyword must be in lower case, because only the name is lowered.
u8 guessSubIdFromName(const char* name, const char* keyword) {
    if (!name || !keyword)
        return 255;
    const SLowerCaseName lower(name);
    return numberAfter(lower.get(), keyword);
}

u8 guessSubIdFromName(const char* name, E_SHADER_PARAMETER_TYPE type) {
    SSubIdRule rule;
    if (!ruleFor(type, rule))
        return 255;
    if (!name)
        return rule.fallback;
    const SLowerCaseName lower(name);
    // The first keyword that yields a number wins: for ESPT_TEXTURE, "myTexture3" fails on
    // "sampler" and gives 3 on "texture".
    for (const char* keyword : rule.keywords) {
        if (!keyword)
            break;
        const u8 found = numberAfter(lower.get(), keyword);
        if (found != 255)
            return found;
    }
    return rule.fallback;
}

core::SSharedString getLightParameterName(const char* name) {
    if (!name)
        return core::SSharedString();
    const SLowerCaseName lower(name);
    if (!lower.get() || !std::strstr(lower.get(), "light"))
        return core::SSharedString();
    const char* begin;
    const char* end;
    if (!findNumberAfter(lower.get(), "light", begin, end))
        return core::SSharedString("light");
    char text[64] = "light";
    // Five letters, at most 58 digits and the terminator fill the 64 bytes exactly; longer digit
    // runs are cut. "uLight12Pos" becomes "light12".
    const std::size_t digits = std::min<std::size_t>((std::size_t)(end - begin), sizeof(text) - 6);
    std::memcpy(text + 5, begin, digits);
    text[5 + digits] = 0;
    return core::SSharedString(text);
}

// Material type names --------------------------------------------------------

const char* const MaterialTypePlaceholderName = "**** TODO ****";

namespace {
const char* const MaterialTypeNames[] = {
    "Unlit Non Textured",
    "Unlit Non Textured Blend",
    "Unlit Non Textured Blend Material Color",
    "Unlit Non Textured No Depth",
    "Unlit Non Textured Blend No Depth",
    "**** TODO ****",
    "Unlit Textured Blend",
    "Unlit Textured Blend No Depth",
    "Unlit Textured Additive Blend No Depth No Culling",
    "Unlit Textured Blend Texture Alpha No Culling",
    "Unlit Textured Blend Texture Alpha No Culling No Depth",
    "Unlit Textured No Depth",
    "Unlit Cube Map No Depth",
    "Unlit Textured Blend Color Filter",
    "Unlit Multi Textured Blend",
    "Unlit Two Texture Lerp No Matrices",
    "Force Commit Texture",
    0,
};
static_assert(sizeof(MaterialTypeNames) / sizeof(MaterialTypeNames[0]) == EMT_COUNT + 1,
              "one name per material type and the closing null");
} // namespace

// The argument is never read; its type alone selects the overload.
const char* const* getStringsInternal(const E_MATERIAL_TYPE*) { return MaterialTypeNames; }

} // namespace video
} // namespace quarn
