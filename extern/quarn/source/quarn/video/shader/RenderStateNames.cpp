// Display names of the render-state enumerations: the texts under which
// passes, lights and primitive streams write these values to attribute sets.

#include "quarn/video/shader/EIndexType.h"
#include "quarn/video/shader/ELightType.h"
#include "quarn/video/shader/EPrimitiveType.h"
#include "quarn/video/shader/EBlendFactor.h"
#include "quarn/video/shader/EBlendEquation.h"
#include "quarn/video/shader/EFaceSide.h"
#include "quarn/video/shader/EFaceWinding.h"
#include "quarn/video/shader/ECompareFunc.h"
#include "quarn/video/shader/EPolygonMode.h"
#include "quarn/video/shader/EStencilOp.h"

namespace quarn {
namespace video {

namespace {

// Maps ten render-state enumerations to constant tables of texts and hands each table out through
// an overload of getStringsInternal. The pointer type of the argument alone selects the table,
// which can then be indexed by enum value or walked up to its closing null. Row order therefore
// has to follow the enumerators named beside the rows. The assertion after each table compares
// lengths only, so it catches a missing or extra row but not two swapped ones. The tables have
// static storage and hold only literals, so no call has to come first and the returned pointers
// stay valid.
const char* const IndexTypeNames[] = {
    "u8",  // EIT_8BIT
    "u16", // EIT_16BIT
    "u32", // EIT_32BIT
    0};
// The division counts the pointers in the array, including the null: three names plus one make 4,
// which must equal EIT_COUNT + 1. A new enumerator placed before EIT_COUNT stops the build here
// until its text is added.
static_assert(sizeof(IndexTypeNames) / sizeof(IndexTypeNames[0]) == EIT_COUNT + 1, "one name per value and the closing null");

const char* const LightTypeNames[] = {
    "Point",       // ELT_POINT
    "Spot",        // ELT_SPOT
    "Directional", // ELT_DIRECTIONAL
    "Ambient",     // ELT_AMBIENT
    0};
static_assert(sizeof(LightTypeNames) / sizeof(LightTypeNames[0]) == ELT_COUNT + 1, "one name per value and the closing null");

const char* const PrimitiveTypeNames[] = {
    "Points",         // EPT_POINTS
    "Line Strip",     // EPT_LINE_STRIP
    "Line Loop",      // EPT_LINE_LOOP
    "Lines",          // EPT_LINES
    "Triangle Strip", // EPT_TRIANGLE_STRIP
    "Triangle Fan",   // EPT_TRIANGLE_FAN
    "Triangles",      // EPT_TRIANGLES
    "Quad Strip",     // EPT_QUAD_STRIP
    "Quads",          // EPT_QUADS
    0};
static_assert(sizeof(PrimitiveTypeNames) / sizeof(PrimitiveTypeNames[0]) == EPT_COUNT + 1, "one name per value and the closing null");

// The texts are stored data as well as labels, so rewording one changes what attribute sets
// written from then on contain, while sets written earlier keep the old text.
const char* const BlendFactorNames[] = {
    "Zero",                  // EBF_ZERO
    "One",                   // EBF_ONE
    "Source Color",          // EBF_SRC_COLOR
    "1 - Source Color",      // EBF_ONE_MINUS_SRC_COLOR
    "Source Alpha",          // EBF_SRC_ALPHA
    "1 - Source Alpha",      // EBF_ONE_MINUS_SRC_ALPHA
    "Destination Color",     // EBF_DST_COLOR
    "1 - Destination Color", // EBF_ONE_MINUS_DST_COLOR
    "Destination Alpha",     // EBF_DST_ALPHA
    "1 - Destination Alpha", // EBF_ONE_MINUS_DST_ALPHA
    "Constant Color",        // EBF_CONSTANT_COLOR
    "1 - Constant Color",    // EBF_ONE_MINUS_CONSTANT_COLOR
    "Constant Alpha",        // EBF_CONSTANT_ALPHA
    "1 - Constant Alpha",    // EBF_ONE_MINUS_CONSTANT_ALPHA
    "Source Alpha Saturate", // EBF_SRC_ALPHA_SATURATE
    "Separate",              // EBF_SEPARATE
    0};
// Sixteen names and the null give 17 entries. A factor inserted in the middle of the enumeration
// needs its text at the same position; appending the text at the end would satisfy this check and
// still shift the names in between.
static_assert(sizeof(BlendFactorNames) / sizeof(BlendFactorNames[0]) == EBF_COUNT + 1, "one name per value and the closing null");

const char* const BlendEquationNames[] = {
    "Add",              // EBE_ADD
    "Subtract",         // EBE_SUBTRACT
    "Reverse Subtract", // EBE_REVERSE_SUBTRACT
    "Min",              // EBE_MIN
    "Max",              // EBE_MAX
    "Separate",         // EBE_SEPARATE
    0};
static_assert(sizeof(BlendEquationNames) / sizeof(BlendEquationNames[0]) == EBE_COUNT + 1, "one name per value and the closing null");

const char* const FaceSideNames[] = {
    "Back",           // EFS_BACK
    "Front",          // EFS_FRONT
    "Front and Back", // EFS_FRONT_AND_BACK
    0};
static_assert(sizeof(FaceSideNames) / sizeof(FaceSideNames[0]) == EFS_COUNT + 1, "one name per value and the closing null");

const char* const FaceWindingNames[] = {
    "Counterclockwise", // EFW_CCW
    "Clockwise",        // EFW_CW
    0};
static_assert(sizeof(FaceWindingNames) / sizeof(FaceWindingNames[0]) == EFW_COUNT + 1, "one name per value and the closing null");

// "Separate" is a row of its own after the eight comparisons, so code that walks this table meets
// nine texts before the null.
const char* const CompareFuncNames[] = {
    "Never",            // ECF_NEVER
    "Less",             // ECF_LESS
    "Equal",            // ECF_EQUAL
    "Less or Equal",    // ECF_LEQUAL
    "Greater",          // ECF_GREATER
    "Not Equal",        // ECF_NOTEQUAL
    "Greater or Equal", // ECF_GEQUAL
    "Always",           // ECF_ALWAYS
    "Separate",         // ECF_SEPARATE
    0};
static_assert(sizeof(CompareFuncNames) / sizeof(CompareFuncNames[0]) == ECF_COUNT + 1, "one name per value and the closing null");

const char* const PolygonModeNames[] = {
    "Fill",  // EPM_FILL
    "Line",  // EPM_LINE
    "Point", // EPM_POINT
    0};
static_assert(sizeof(PolygonModeNames) / sizeof(PolygonModeNames[0]) == EPM_COUNT + 1, "one name per value and the closing null");

// "Zero" and "Separate" also occur in the blend factor table. A text identifies a value only
// together with its enumeration, which is why each enumeration has its own table.
const char* const StencilOpNames[] = {
    "Keep",           // ESO_KEEP
    "Zero",           // ESO_ZERO
    "Replace",        // ESO_REPLACE
    "Increment",      // ESO_INCR
    "Increment Wrap", // ESO_INCR_WRAP
    "Decrement",      // ESO_DECR
    "Decrement Wrap", // ESO_DECR_WRAP
    "Invert",         // ESO_INVERT
    "Separate",       // ESO_SEPARATE
    0};
static_assert(sizeof(StencilOpNames) / sizeof(StencilOpNames[0]) == ESO_COUNT + 1, "one name per value and the closing null");

} // namespace

// The parameter is unnamed and never read; it exists only for overload resolution, so a null
// pointer cast to the right enum pointer type is enough. The caller gets the shared table itself,
// not a copy, and must not free it.
const char* const* getStringsInternal(const E_INDEX_TYPE*) { return IndexTypeNames; }
const char* const* getStringsInternal(const E_LIGHT_TYPE*) { return LightTypeNames; }
const char* const* getStringsInternal(const E_PRIMITIVE_TYPE*) { return PrimitiveTypeNames; }
const char* const* getStringsInternal(const E_BLEND_FACTOR*) { return BlendFactorNames; }
const char* const* getStringsInternal(const E_BLEND_EQUATION*) { return BlendEquationNames; }
const char* const* getStringsInternal(const E_FACE_SIDE*) { return FaceSideNames; }
const char* const* getStringsInternal(const E_FACE_WINDING*) { return FaceWindingNames; }
const char* const* getStringsInternal(const E_COMPARE_FUNC*) { return CompareFuncNames; }
const char* const* getStringsInternal(const E_POLYGON_MODE*) { return PolygonModeNames; }
const char* const* getStringsInternal(const E_STENCIL_OP*) { return StencilOpNames; }

} // namespace video
} // namespace quarn
