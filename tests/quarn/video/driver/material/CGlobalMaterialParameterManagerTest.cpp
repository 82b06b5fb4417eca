/*
 * Checks the manager that keeps global material parameters in one memory block. Registering a name
 * yields an id and a byte offset into the block, and values are then set and read by id and array
 * element. The tests follow a parameter through its life: layout and growth of the block, refused
 * registrations, removal while it is held, and the way out to attributes and back. Ids, not
 * addresses, are what callers may keep, because the block can grow.
 */
#include "support/CCaptureLogger.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/SAttributeReadWriteOptions.h"
#include "support/MaterialFixtures.h"

#include <gtest/gtest.h>

using namespace kvtest;

namespace {

class GlobalParameters : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the engine scope has to stand before the manager
    // to outlive it.
    SEngineScope engine;
    CGlobalMaterialParameterManager globals;
};

boost::intrusive_ptr<io::IAttributes> makeAttributes() {
    // The false makes the smart pointer take over the reference that came with the new object;
    // adding another would leak it.
    return boost::intrusive_ptr<io::IAttributes>(io::createAttributes(), false);
}

TEST_F(GlobalParameters, IdsOffsetsAndCapacity) {
    const u16 a = globals.addParameter("A", ESPT_CONSTANT, ESPVT_FLOAT, 1, 0xFF);
    EXPECT_EQ(0, a);
    EXPECT_EQ(0u, globals.getParameterDef(a)->index);
    // One float takes 4 bytes, and the first block is just that large, so it counts as tight.
    EXPECT_EQ(4u, globals.getUsedSize());
    EXPECT_EQ(4u, globals.getCapacity());
    EXPECT_TRUE(globals.isTight());
    const u16 b = globals.addParameter("B", ESPT_CONSTANT, ESPVT_FLOAT4, 2, 0xFF);
    EXPECT_EQ(1, b);
    EXPECT_EQ(4u, globals.getParameterDef(b)->index);
    // Two elements of four floats add 32 bytes to the 4 in use. The block grows to 64, more than
    // the 36 needed, and is no longer tight.
    EXPECT_EQ(36u, globals.getUsedSize());
    EXPECT_EQ(64u, globals.getCapacity());
    EXPECT_FALSE(globals.isTight());
    // Pointer slots are aligned to the pointer.
    const u16 light = globals.addParameter("DynamicLight0", ESPT_LIGHT, ESPVT_LIGHT, 1, 0);
    // The 36 bytes in use are rounded up to 40, a multiple of 8, and the pointer itself brings the
    // used size to 48.
    EXPECT_EQ(40u, globals.getParameterDef(light)->index);
    EXPECT_EQ(48u, globals.getUsedSize());

    globals.setAutoPacking(false);
    EXPECT_EQ(64u, globals.getCapacity()); // registration never packs
    globals.setAutoPacking(true);
    // Switching automatic packing on packs at once, without waiting for the next change: 64
    // shrinks to the 48 in use.
    EXPECT_EQ(48u, globals.getCapacity());
    EXPECT_TRUE(globals.isTight());
}

TEST_F(GlobalParameters, RefusedRegistrations) {
    const u16 a = globals.addParameter("A", ESPT_CONSTANT, ESPVT_FLOAT, 1, 0xFF);
    struct SCase {
        const char* name;
        // Types are held as plain numbers so that the table can carry values outside the enums;
        // they are cast only at the call.
        u32 type, valueType, arraySize;
        u16 expected;
        const char* message;
    };
    // A known name returns its existing id, while the other cases return 0xFFFF, the invalid id.
    // In the last case 36 bytes times 0x40000000 is exactly 9 * 2^32, which a 32-bit product would
    // wrap to 0, so the size check must not rely on one.
    const SCase cases[] = {
        {0, ESPT_CONSTANT, ESPVT_FLOAT, 1, 0xFFFF, "invalid parameter name"},
        {"", ESPT_CONSTANT, ESPVT_FLOAT, 1, 0xFFFF, "invalid parameter name"},
        {"A", ESPT_TIME, ESPVT_INT4, 9, a, "Global parameter exists already"},
        {"C", 0xFF, ESPVT_FLOAT, 1, 0xFFFF, "unknown parameter type"},
        {"C", ESPT_COUNT, ESPVT_FLOAT, 1, 0xFFFF, "unknown parameter type"},
        {"C", ESPT_CONSTANT, 0xFF, 1, 0xFFFF, "unknown parameter value type"},
        {"C", ESPT_CONSTANT, ESPVT_FLOAT, 0, 0xFFFF, "null array size"},
        {"C", ESPT_CONSTANT, ESPVT_FLOAT3X3, 0x40000000, 0xFFFF, "parameter block too large"},
    };
    for (const SCase& c : cases) {
        // A new logger for each case keeps a message from an earlier case from satisfying this
        // one.
        CCaptureLogger log(ELL_WARNING);
        EXPECT_EQ(c.expected, globals.addParameter(c.name, (E_SHADER_PARAMETER_TYPE)c.type,
                                                   (E_SHADER_PARAMETER_VALUE_TYPE)c.valueType, c.arraySize, 0))
            << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
    // Asking for "A" again with another type and array size must leave the first definition and
    // the block size as they were.
    EXPECT_EQ(ESPVT_FLOAT, globals.getParameterDef(a)->valueType);
    EXPECT_EQ(4u, globals.getUsedSize());
    EXPECT_FALSE(globals.getParameterDef(1));
    EXPECT_FALSE(globals.getParameterDef(0xFFFF));
}

TEST_F(GlobalParameters, HeldParametersSurviveRemovalAndIdsAreReused) {
    const u16 fog = globals.addParameter("FogColor0", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 0xFF);
    const u16 light = globals.addParameter("DynamicLight0", ESPT_LIGHT, ESPVT_LIGHT, 1, 0);
    boost::intrusive_ptr<CLight> lamp = CLight::allocate();
    ASSERT_TRUE(globals.setParameter(light, 0, lamp));
    // One reference belongs to this test and one to the parameter block.
    EXPECT_EQ(2, lamp->getReferenceCount());
    // While this internal hold lasts, neither remove, removeAll nor removeUnused may take the
    // light out.
    globals.grabInternal(light);
    EXPECT_FALSE(globals.remove(light));
    EXPECT_EQ(1u, globals.removeAll()); // the fog colour only
    EXPECT_FALSE(globals.getParameterDef(fog));
    // The fog colour lay in front of the light, so removing it leaves a gap at the start of the
    // block.
    EXPECT_FALSE(globals.isContiguous());
    EXPECT_EQ(0u, globals.removeUnused());
    const u32 capacity = globals.getCapacity();
    globals.pack(); // after a removal the block never shrinks
    EXPECT_EQ(capacity, globals.getCapacity());

    // With the hold gone the light counts as unused, and the next removeUnused takes it and gives
    // up its reference to the lamp.
    globals.dropInternal(light);
    EXPECT_EQ(1u, globals.removeUnused());
    EXPECT_EQ(1, lamp->getReferenceCount()); // released on removal
    EXPECT_FALSE(globals.remove(light));     // unknown now
    EXPECT_EQ(0, globals.addParameter("Again", ESPT_CONSTANT, ESPVT_FLOAT, 1, 0xFF)); // lowest free id
}

// Ids stay valid when the block grows; the block's start is re-fetched.
TEST_F(GlobalParameters, ValuesSurviveGrowth) {
    const u16 first = globals.addParameter("First", ESPT_CONSTANT, ESPVT_FLOAT2, 1, 0xFF);
    globals.setParameter(first, 0, core::vector2df(1, 2));
    // Each round adds 4 * 16 = 64 bytes, 1280 in all, which forces the block to grow well after
    // the first value was written.
    for (int i = 0; i < 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "P%d", i);
        globals.addParameter(name, ESPT_CONSTANT, ESPVT_FLOAT4, 4, 0xFF);
    }
    core::vector2df read;
    ASSERT_TRUE(globals.getParameter(first, 0, read));
    EXPECT_EQ(core::vector2df(1, 2), read);
    const SShaderParameterDef* def = globals.getParameterDef(first);
    f32 direct[2];
    // The index is a byte offset from the start of the block. Both are fetched after the last
    // registration, since a pointer taken earlier could be stale.
    std::memcpy(direct, globals.getParameterBlock() + def->index, sizeof(direct));
    EXPECT_EQ(2.0f, direct[1]);
}

TEST_F(GlobalParameters, AttributeFormRoundTripsInNameOrder) {
    // Names are registered out of alphabetical order on purpose: Zeta, Alpha and Mid get ids 0, 1
    // and 2, but are written as Alpha, Mid, Zeta.
    globals.addParameter("Zeta", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 3);
    globals.addParameter("Alpha", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 1, 0xFF);
    globals.addParameter("Mid", ESPT_CONSTANT, ESPVT_INT2, 2, 0xFF);
    globals.setParameter(0, 0, 0.75f);
    globals.setParameter(1, 0, SColorf(0.1f, 0.2f, 0.3f, 0.4f));
    globals.setParameter(2, 1, core::vector2di(-4, 5));
    boost::intrusive_ptr<io::IAttributes> attributes = makeAttributes();
    globals.serializeAttributes(attributes.get());
    attributes->push("Definitions");
    EXPECT_EQ(3, attributes->getInt("ParameterCount"));
    attributes->push("Param_0");
    EXPECT_STREQ("Alpha", attributes->getString("Name").c_str());
    // Each push needs its pop, so that reading below starts at the same level where writing did.
    attributes->pop();
    attributes->pop();

    CGlobalMaterialParameterManager read;
    ASSERT_TRUE(read.deserializeAttributes(attributes.get()));
    const char* const names[] = {"Alpha", "Mid", "Zeta"};
    for (u16 id = 0; id < 3; ++id) {
        const SShaderParameterDef* def = read.getParameterDef(id);
        ASSERT_TRUE(def);
        EXPECT_STREQ(names[id], def->name.c_str());
        // Zeta was registered with sub id 3 and still reads back as 0xFF, so the sub id does not
        // survive the round trip.
        EXPECT_EQ(0xFF, def->subId);
        // The original is looked up by name because the ids differ: Zeta was 0 and is 2 after
        // reading.
        const SShaderParameterDef* original = globals.getParameterDef(globals.getId(names[id]));
        EXPECT_EQ(original->type, def->type);
        EXPECT_EQ(original->valueType, def->valueType);
        EXPECT_EQ(original->arraySize, def->arraySize);
    }
    core::vector2di mid;
    // Element 1 of the array is the one that was set, so this also shows that values keep their
    // place within an array.
    read.getParameter(1, 1, mid);
    EXPECT_EQ(core::vector2di(-4, 5), mid);
    f32 zeta = 0;
    read.getParameter(2, 0, zeta);
    EXPECT_EQ(0.75f, zeta);

    // Values only, with the options' flag 2.
    io::SAttributeReadWriteOptions valuesOnly;
    valuesOnly.Flags = io::SAttributeReadWriteOptions::EF_VALUES_ONLY;
    boost::intrusive_ptr<io::IAttributes> values = makeAttributes();
    globals.serializeAttributes(values.get(), &valuesOnly);
    // There is one group for each parameter, again in name order, and no group of definitions in
    // front.
    EXPECT_EQ(3, values->getGroupsCount());
    values->setGroup(0);
    EXPECT_EQ("Alpha", values->getGroupName());
}

// A document whose definitions or values do not hold together registers
// nothing.
TEST_F(GlobalParameters, MalformedDocumentRegistersNothing) {
    globals.addParameter("Array", ESPT_CONSTANT, ESPVT_FLOAT, 3, 0xFF);
    boost::intrusive_ptr<io::IAttributes> good = makeAttributes();
    globals.serializeAttributes(good.get());
    struct SCase {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers. Each one pops
        // back to the level it started from, so that reading fails because of the damage and not
        // because of the position.
        void (*damage)(io::IAttributes&);
    };
    const SCase cases[] = {
        {"count beyond the groups", [](io::IAttributes& a) { a.push("Definitions"); a.setAttribute("ParameterCount", 1000); a.pop(); }},
        {"array size beyond the values", [](io::IAttributes& a) {
             a.push("Definitions"); a.push("Param_0"); a.setAttribute("ArraySize", 1000000); a.pop(); a.pop(); }},
        {"unknown value type", [](io::IAttributes& a) {
             a.push("Definitions"); a.push("Param_0"); a.setAttribute("ValueType", "float5", (const char* const*)0); a.pop(); a.pop(); }},
    };
    for (const SCase& c : cases) {
        // Every case damages its own newly written document, so the faults do not add up.
        boost::intrusive_ptr<io::IAttributes> attributes = makeAttributes();
        globals.serializeAttributes(attributes.get());
        c.damage(*attributes);
        CGlobalMaterialParameterManager read;
        CCaptureLogger log(ELL_ERROR);
        EXPECT_FALSE(read.deserializeAttributes(attributes.get())) << c.what;
        // Failure has to leave the manager empty, with no parameter half registered, and has to
        // log at least one error.
        EXPECT_EQ(0, read.getRegistry().size()) << c.what;
        EXPECT_FALSE(log.entries().empty()) << c.what;
    }
}

} // namespace
