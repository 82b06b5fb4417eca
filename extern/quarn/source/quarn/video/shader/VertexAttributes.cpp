// Names of the vertex attributes and their component types, and the
// recogniser that maps GLSL attribute names to attributes.

#include "quarn/video/shader/EVertexAttribute.h"
#include "quarn/video/shader/EVertexAttributeValueType.h"

#include "quarn/core/SAllocator.h"
#include "quarn/core/SScopedEnableProcessBufferHeapExcess.h"
#include "quarn/core/SScopedProcessArray.h"
#include "quarn/core/SStringLess.h"

#include <cctype>
#include <cstring>
#include <map>

namespace quarn {
namespace video {

namespace {

// Indexed by E_VERTEX_ATTRIBUTE, so the order must follow the enum. The closing null lets a reader
// walk the table without a count; the assert below catches a missing entry but not a swapped one.
const char* const VertexAttributeNames[] = {
    "Position",    // EVA_POSITION
    "TexCoord0",   // EVA_TEXCOORD0
    "TexCoord1",   // EVA_TEXCOORD1
    "TexCoord2",   // EVA_TEXCOORD2
    "TexCoord3",   // EVA_TEXCOORD3
    "TexCoord4",   // EVA_TEXCOORD4
    "TexCoord5",   // EVA_TEXCOORD5
    "TexCoord6",   // EVA_TEXCOORD6
    "TexCoord7",   // EVA_TEXCOORD7
    "TexCoord8",   // EVA_TEXCOORD8
    "TexCoord9",   // EVA_TEXCOORD9
    "TexCoord10",  // EVA_TEXCOORD10
    "TexCoord11",  // EVA_TEXCOORD11
    "TexCoord12",  // EVA_TEXCOORD12
    "TexCoord13",  // EVA_TEXCOORD13
    "TexCoord14",  // EVA_TEXCOORD14
    "TexCoord15",  // EVA_TEXCOORD15
    "Normal",      // EVA_NORMAL
    "Color0",      // EVA_COLOR0
    "Color1",      // EVA_COLOR1
    "Tangent0",    // EVA_TANGENT0
    "Tangent1",    // EVA_TANGENT1
    "Tangent2",    // EVA_TANGENT2
    "Tangent3",    // EVA_TANGENT3
    "Binormal0",   // EVA_BINORMAL0
    "Binormal1",   // EVA_BINORMAL1
    "Binormal2",   // EVA_BINORMAL2
    "Binormal3",   // EVA_BINORMAL3
    "SkinWeights", // EVA_SKIN_WEIGHTS
    "SkinIndices", // EVA_SKIN_INDICES
    0};
static_assert(sizeof(VertexAttributeNames) / sizeof(VertexAttributeNames[0]) == EVA_COUNT + 1,
              "one name per vertex attribute and the closing null");

// Follows the order of E_VERTEX_ATTRIBUTE_VALUE_TYPE and ends in a null, like the attribute names
// above.
const char* const VertexAttributeValueTypeNames[] = {
    "Byte",           // EVAVT_BYTE
    "Unsigned Byte",  // EVAVT_UBYTE
    "Short",          // EVAVT_SHORT
    "Unsigned Short", // EVAVT_USHORT
    "Int",            // EVAVT_INT
    "Unsigned Int",   // EVAVT_UINT
    "Float",          // EVAVT_FLOAT
    0};
static_assert(sizeof(VertexAttributeValueTypeNames) / sizeof(VertexAttributeValueTypeNames[0]) == EVAVT_COUNT + 1,
              "one name per value type and the closing null");

struct SAttributeAlias {
    const char* key;
    E_VERTEX_ATTRIBUTE attribute;
};

// Keys must be in lower case, because the lookup lowers the shader's name first. A name has to
// match a key as a whole, so each accepted spelling needs its own row; names without a number map
// to set 0. Texture coordinate rows stop at 7, so "texcoord8" gives EVA_UNKNOWN although the enum
// goes on to 15.
const SAttributeAlias AttributeAliases[] = {
    {"vertex", EVA_POSITION},
    {"pos", EVA_POSITION},
    {"position", EVA_POSITION},
    {"vertices", EVA_POSITION},
    {"coord", EVA_TEXCOORD0},
    {"coord0", EVA_TEXCOORD0},
    {"texcoord", EVA_TEXCOORD0},
    {"texcoord0", EVA_TEXCOORD0},
    {"coord1", EVA_TEXCOORD1},
    {"texcoord1", EVA_TEXCOORD1},
    {"coord2", EVA_TEXCOORD2},
    {"texcoord2", EVA_TEXCOORD2},
    {"coord3", EVA_TEXCOORD3},
    {"texcoord3", EVA_TEXCOORD3},
    {"coord4", EVA_TEXCOORD4},
    {"texcoord4", EVA_TEXCOORD4},
    {"coord5", EVA_TEXCOORD5},
    {"texcoord5", EVA_TEXCOORD5},
    {"coord6", EVA_TEXCOORD6},
    {"texcoord6", EVA_TEXCOORD6},
    {"coord7", EVA_TEXCOORD7},
    {"texcoord7", EVA_TEXCOORD7},
    {"normal", EVA_NORMAL},
    {"normals", EVA_NORMAL},
    {"diffuse", EVA_COLOR0},
    {"color", EVA_COLOR0},
    {"color0", EVA_COLOR0},
    {"color1", EVA_COLOR1},
    {"secondarycolor", EVA_COLOR1},
    {"alternatecolor", EVA_COLOR1},
    {"tangent", EVA_TANGENT0},
    {"tangents", EVA_TANGENT0},
    {"tangent0", EVA_TANGENT0},
    {"tangent1", EVA_TANGENT1},
    {"tangent2", EVA_TANGENT2},
    {"tangent3", EVA_TANGENT3},
    {"binormal", EVA_BINORMAL0},
    {"binormals", EVA_BINORMAL0},
    {"binormal0", EVA_BINORMAL0},
    {"binormal1", EVA_BINORMAL1},
    {"binormal2", EVA_BINORMAL2},
    {"binormal3", EVA_BINORMAL3},
    {"skinweights", EVA_SKIN_WEIGHTS},
    {"skinweight", EVA_SKIN_WEIGHTS},
    {"skinindices", EVA_SKIN_INDICES},
    {"skinindex", EVA_SKIN_INDICES},
};
// Adding or removing an alias means changing this count too.
static_assert(sizeof(AttributeAliases) / sizeof(AttributeAliases[0]) == 46, "the alias table has 46 entries");

// The keys are the literals of AttributeAliases, which live as long as the program, so the map
// stores pointers and owns no text. SStringLess replaces the default pointer order, which could
// not match a name held in another buffer.
typedef std::map<const char*, E_VERTEX_ATTRIBUTE, core::SStringLess,
                 core::SAllocator<std::pair<const char* const, E_VERTEX_ATTRIBUTE> > >
    TVertexAttributeMap;

const TVertexAttributeMap& vertexAttributeDictionary() {
    // Built on the first call and kept from then on; the language guarantees a single
    // initialisation even when threads arrive together. Inserting a key that is already there
    // changes nothing, so the earlier of two equal aliases would win.
    static const TVertexAttributeMap dictionary = [] {
        TVertexAttributeMap map;
        for (const SAttributeAlias& alias : AttributeAliases)
            map.insert(TVertexAttributeMap::value_type(alias.key, alias.attribute));
        return map;
    }();
    return dictionary;
}

} // namespace

const char* const* getStringsInternal(const E_VERTEX_ATTRIBUTE*) { return VertexAttributeNames; }
const char* const* getStringsInternal(const E_VERTEX_ATTRIBUTE_VALUE_TYPE*) { return VertexAttributeValueTypeNames; }

// Lowers the name and looks it up whole: "in.TexCoord1" becomes "texcoord1" and gives
// EVA_TEXCOORD1, while "a_position" matches no alias. Null, unlisted names and a failed scratch
// allocation all give EVA_UNKNOWN.
E_VERTEX_ATTRIBUTE guessShaderVertexAttribute(const char* name) {
    if (!name)
        return EVA_UNKNOWN;
    const TVertexAttributeMap& map = vertexAttributeDictionary();
    // A member access ("in.position") is named by its member.
    const char* dot = std::strchr(name, '.');
    // Only the first dot counts: "a.b.normal" is looked up as "b.normal" and is not found.
    const char* text = dot ? dot + 1 : name;
    // Must stand before the array, so that it is active during the allocation and still active
    // when the array is released.
    core::SScopedEnableProcessBufferHeapExcess excess(true);
    const std::size_t length = std::strlen(text);
    core::SScopedProcessArray<char> lowered(length + 1);
    if (!lowered)
        return EVA_UNKNOWN;
    // Running up to and including length copies the terminator as well, which the map lookup
    // relies on.
    for (std::size_t i = 0; i <= length; ++i)
        lowered[i] = (char)std::tolower((unsigned char)text[i]);
    const TVertexAttributeMap::const_iterator found = map.find(lowered.get());
    return found == map.end() ? EVA_UNKNOWN : found->second;
}

} // namespace video
} // namespace quarn
