/*
 * Describes the fields of each component record in a constant table indexed by type number, and
 * hands out rows through a bounds-checked lookup. A row gives a name, a field count and the kind
 * of each field in stream order. That order is also the numbering by which other code asks for
 * fields, so moving one affects both the reading and those callers.
 */
#include "Gameplay/Core/Components/ComponentLayouts.h"

#include "Gameplay/Core/Components/EComponentType.h"

namespace {

// Short names keep each row on one line, and they are undefined after the table so that they do
// not leak further. The byte sizes noted beside rows without strings follow from four bytes per
// integer, float or colour and one per bool: base has ten four-byte fields and a bool, 41 bytes.
#define F_I ECF_I32
#define F_F ECF_F32
#define F_B ECF_BOOL
#define F_C ECF_COLOUR
#define F_S ECF_STRING

// One row per component type, in type order. Fields marked as carried but
// not interpreted are read all the same, so that later fields line up.
const SComponentLayout s_layouts[] = {
    {"base", 11, {F_I, F_F, F_F, F_F, F_F, F_F, F_F, F_F, F_F, F_F, F_B}},                  // 0, 41 bytes
    {"mesh", 1, {F_S}},                                                                     // 1
    {"visibility", 4, {F_B, F_I, F_B, F_I}},                                                // 2, 10 bytes
    {"trigger", 14, {F_I, F_F, F_F, F_F, F_F, F_F, F_F, F_I, F_B, F_S, F_S, F_I, F_B, F_I}}, // 3
    {"waypoint", 7, {F_I, F_F, F_F, F_F, F_I, F_B, F_I}},                                   // 4, 25 bytes
    {"camera waypoint", 9, {F_I, F_F, F_F, F_F, F_I, F_I, F_S, F_I, F_I}},                  // 5
    {"animated", 6, {F_S, F_S, F_F, F_B, F_B, F_B}},                                        // 6
    {"light", 5, {F_I, F_C, F_B, F_F, F_F}},                                                // 7, 17 bytes
    {"terrain collision", 0, {}},                                                           // 8
    {"entity props", 2, {F_F, F_I}},                                                        // 9, 8 bytes
    {"pool", 0, {}},                                                                        // 10
    {"run script", 1, {F_S}},                                                               // 11
    {"entity list", 1, {F_S}},                                                              // 12
    {"cinematic", 1, {F_B}},                                                                // 13
    {"level info", 14, {F_I, F_S, F_I, F_S, F_S, F_I, F_I, F_B, F_B, F_B, F_B, F_B, F_I, F_S}}, // 14
    {"custom node", 1, {F_S}},                                                              // 15
    {"box", 15, {F_F, F_F, F_F, F_I, F_C, F_I, F_C, F_I, F_C, F_I, F_C, F_I, F_C, F_I, F_C}}, // 16, 60 bytes
    {"plane", 4, {F_F, F_F, F_I, F_C}},                                                     // 17, 16 bytes
    {"cylinder", 12, {F_F, F_F, F_B, F_I, F_C, F_I, F_C, F_I, F_I, F_I, F_C, F_C}},         // 18, 45 bytes
    {"sky box", 1, {F_S}},                                                                  // 19
    {"nav mesh", 0, {}},                                                                    // 20
    {"nav mesh auto", 0, {}},                                                               // 21
    {"terrain", 6, {F_I, F_I, F_I, F_I, F_F, F_S}},                                         // 22
    {"effect", 3, {F_S, F_I, F_B}},                                                         // 23
    {"collision box", 10, {F_F, F_F, F_F, F_I, F_I, F_I, F_I, F_I, F_I, F_I}},              // 24, 40 bytes
    {"collision plane", 4, {F_F, F_F, F_I, F_I}},                                           // 25, 16 bytes
    {"colours", 0, {}},                                                                     // 26
    {"waypoint box", 0, {}},                                                                // 27
    {"cover", 1, {ECF_COVER_LIST}},                                                         // 28
};

#undef F_I
#undef F_F
#undef F_B
#undef F_C
#undef F_S

// The array takes its length from its rows, so a type added without a row stops the build. Only
// the number of rows is checked: two rows in the wrong order, or a field count that differs from
// its list, would still compile.
static_assert(sizeof(s_layouts) / sizeof(s_layouts[0]) == E_COMPONENT_TYPE_COUNT, "one layout per component type");

} // namespace

// Null means the type number is out of range. A type without fields, such as 8, still gets a
// layout, with a count of 0, so callers can tell the two apart. The row is static and must not be
// freed.
const SComponentLayout* GetComponentLayout(int type) {
    if (type < 0 || type >= E_COMPONENT_TYPE_COUNT)
        return nullptr;
    return &s_layouts[type];
}
