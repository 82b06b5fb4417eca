// Lights: defaults, copies with their own transformation source, the owner's
// matrix, the pooled matrix going back, and the attribute form.

#include "support/CCaptureLogger.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/video/shader/CLight.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quarn;
using namespace quarn::video;

namespace {

// These tests drive CLight through its public calls and check what comes back. A light either has
// its own matrix, taken from a pool, or reads the one its owner publishes through an
// STransformationSource, and the tests cover the change between both forms by way of clone. The
// later tests write a light into an attribute collection and read it back, with complete, missing
// and unknown values. SAttributes holds the collection for one scope and drops it at the end, so a
// failed ASSERT that leaves the test early still frees it.
struct SAttributes {
    SAttributes() : p(io::createAttributes(0)) {}
    ~SAttributes() { p->drop(); }
    io::IAttributes* operator->() const { return p; }
    io::IAttributes* p;
};

// Only element 12 differs from a default matrix, so a test can tell matrices apart by that one
// number: translation(5)[12] is 5.
core::matrix4 translation(f32 x) {
    core::matrix4 m;
    m[12] = x;
    return m;
}

} // namespace

TEST(CLight, NewLightDefaultsAndItsOwnIdentityMatrix) {
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    // The returned pointer holds the only reference, so letting it go destroys the light.
    EXPECT_EQ(1, light->getReferenceCount());
    EXPECT_EQ(SColorf(0, 0, 0, 1), light->getAmbientColor());
    EXPECT_EQ(SColorf(1, 1, 1, 1), light->getDiffuseColor());
    EXPECT_EQ(SColorf(1, 1, 1, 1), light->getSpecularColor());
    EXPECT_EQ(core::vector3df(1, 0, 0), light->getAttenuation());
    EXPECT_EQ(std::numeric_limits<f32>::max(), light->getRadius());
    EXPECT_EQ(0.f, light->getInnerCone());
    EXPECT_EQ(45.f, light->getOuterCone());
    EXPECT_EQ(2.f, light->getFalloff());
    EXPECT_EQ(ELT_POINT, light->getType());
    EXPECT_TRUE(light->getCastShadows());
    EXPECT_FALSE(light->isTransformationExternal());
    ASSERT_NE(nullptr, light->getAbsoluteTransformation());
    // The identity flag and the elements are checked separately, because one could be right while
    // the other is wrong.
    EXPECT_TRUE(light->getAbsoluteTransformation()->getDefinitelyIdentityMatrix());
    EXPECT_EQ(core::IdentityMatrix, *light->getAbsoluteTransformation());
}

TEST(CLight, AnOwnerSetsTheMatrixAndOnlyUnownedLightsAcceptOne) {
    CCaptureLogger log;
    STransformationSource* source = 0;
    boost::intrusive_ptr<CLight> attached = CLight::allocate(&source);
    // allocate fills in the pointer passed to it; the lines below go through source, so a null
    // must stop the test here.
    ASSERT_NE(nullptr, source);
    EXPECT_TRUE(source->external);
    // Until the owner publishes a matrix the light has none, so callers must expect null from an
    // attached light.
    EXPECT_EQ(nullptr, attached->getAbsoluteTransformation());

    core::matrix4 ownerMatrix = translation(5);
    // The light hands out this very address, not a copy, so the owner's matrix must live as long
    // as anyone reads it through the light.
    source->matrix = &ownerMatrix;
    EXPECT_EQ(&ownerMatrix, attached->getAbsoluteTransformation());
    // The refusal must also leave the owner's matrix alone: element 12 stays 5 and does not become
    // 1.
    EXPECT_FALSE(attached->setAbsoluteTransformation(translation(1)));
    EXPECT_TRUE(log.contains("Can not set absolute transform on light attached to a transformation source", ELL_ERROR));
    EXPECT_EQ(5.f, ownerMatrix[12]);

    // A clone without an owner has its own identity matrix and accepts one.
    attached->setType(ELT_SPOT);
    // Neither the spot type nor the falloff of 7 is a default (point and 2), so finding them in
    // the clone proves they were copied.
    attached->setFalloff(7);
    boost::intrusive_ptr<CLight> copy = attached->clone();
    EXPECT_EQ(ELT_SPOT, copy->getType());
    EXPECT_EQ(7.f, copy->getFalloff());
    EXPECT_FALSE(copy->isTransformationExternal());
    EXPECT_TRUE(copy->getAbsoluteTransformation()->getDefinitelyIdentityMatrix());
    const core::matrix4 moved = translation(3);
    EXPECT_TRUE(copy->setAbsoluteTransformation(moved));
    EXPECT_EQ(3.f, (*copy->getAbsoluteTransformation())[12]);
    // Setting a matrix must also clear the identity flag, or the flag would contradict the
    // translation of 3 just stored.
    EXPECT_FALSE(copy->getAbsoluteTransformation()->getDefinitelyIdentityMatrix());

    // A clone for another owner hands its own source to that owner.
    STransformationSource* second = 0;
    // Cloning works in this direction too: copy has its own matrix, yet its clone is attached
    // because a source pointer was passed.
    boost::intrusive_ptr<CLight> owned = copy->clone(&second);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(source, second);
    EXPECT_TRUE(owned->isTransformationExternal());
}

TEST(CLight, TheLastReleaseGivesAnOwnMatrixBackToThePool) {
    // The temporary light dies at the end of this statement, so matrix is kept only as an address
    // to compare and must not be dereferenced.
    const core::matrix4* matrix = CLight::allocate()->getAbsoluteTransformation();
    // The pool reuses the chunk it was given back last.
    core::matrix4* next = new core::matrix4();
    EXPECT_EQ(matrix, next);

    STransformationSource* source = 0;
    // This light has a source and no matrix of its own, so its release must not put a matrix chunk
    // back. The chunk in next is still in use, and the following allocation has to get another
    // address.
    CLight::allocate(&source);
    core::matrix4* after = new core::matrix4();
    EXPECT_NE(next, after);
    delete after;
    delete next;
}

TEST(CLight, AttributeFormOfANewLight) {
    SAttributes a;
    // The light is gone after this statement; the checks below read only what the collection
    // holds.
    CLight::allocate()->serializeAttributes(a.p);
    const char* keys[] = {"Type", "AmbientColor", "DiffuseColor", "SpecularColor", "Attenuation",
                          "Radius", "InnerConeAngle", "OuterConeAngle", "Falloff", "CastShadows"};
    // The loop below reads ten names by index, so a wrong count ends the test first.
    ASSERT_EQ(10, a->getAttributeCount());
    // Names are compared by position, which makes the order of writing part of what is tested.
    for (s32 i = 0; i < 10; ++i)
        EXPECT_STREQ(keys[i], a->getAttributeName(i));
    EXPECT_STREQ("Point", a->getString("Type").c_str());
    // The type is stored as an enum attribute, though it can be read as text.
    EXPECT_EQ(io::EAT_ENUM, a->getAttributeType("Type"));
    EXPECT_EQ(SColorf(0, 0, 0, 1), a->getColorf("AmbientColor"));
    EXPECT_EQ(core::vector3df(1, 0, 0), a->getVector3d("Attenuation"));
    EXPECT_EQ(45.f, a->getFloat("OuterConeAngle"));
    EXPECT_EQ(2.f, a->getFloat("Falloff"));
    EXPECT_TRUE(a->getBool("CastShadows"));
}

TEST(CLight, AttributeFormRoundTrips) {
    boost::intrusive_ptr<CLight> light = CLight::allocate();
    // Each value set here differs from a new light's default, so a field that was not written or
    // not read shows up as a mismatch in back.
    light->setType(ELT_DIRECTIONAL);
    light->setAmbientColor(SColorf(0.1f, 0.2f, 0.3f, 0.4f));
    light->setDiffuseColor(SColorf(0.5f, 0.6f, 0.7f, 0.8f));
    light->setSpecularColor(SColorf(0.9f, 1, 0, 0.5f));
    light->setAttenuation(core::vector3df(0.5f, 0.25f, 0.125f));
    light->setRadius(300);
    light->setInnerCone(10);
    light->setOuterCone(20);
    light->setFalloff(4);
    light->setCastShadows(false);
    SAttributes a;
    light->serializeAttributes(a.p);

    boost::intrusive_ptr<CLight> back = CLight::allocate();
    back->deserializeAttributes(a.p);
    EXPECT_EQ(ELT_DIRECTIONAL, back->getType());
    EXPECT_EQ(light->getAmbientColor(), back->getAmbientColor());
    EXPECT_EQ(light->getDiffuseColor(), back->getDiffuseColor());
    EXPECT_EQ(light->getSpecularColor(), back->getSpecularColor());
    EXPECT_EQ(light->getAttenuation(), back->getAttenuation());
    EXPECT_EQ(300.f, back->getRadius());
    EXPECT_EQ(10.f, back->getInnerCone());
    EXPECT_EQ(20.f, back->getOuterCone());
    EXPECT_EQ(4.f, back->getFalloff());
    EXPECT_FALSE(back->getCastShadows());
}

TEST(CLight, ReadingMissingOrUnknownValues) {
    CCaptureLogger log;
    struct SCase {
        const char* what;
        const char* typeText; // null: no Type attribute
        E_LIGHT_TYPE expected;
        bool logged;
    };
    const SCase cases[] = {
        {"known", "Ambient", ELT_AMBIENT, false},
        {"other case", "ambient", ELT_SPOT, true},
        {"empty", "", ELT_SPOT, true},
        {"missing", 0, ELT_SPOT, false},
    };
    for (const SCase& c : cases) {
        // Messages from the previous case would otherwise satisfy or spoil the check on logging.
        log.clear();
        SAttributes a;
        // A null text adds no attribute, while an empty text adds one with an empty value; only
        // the second is logged as unknown. The null pointer cast in the call just selects the name
        // table by its type.
        if (c.typeText)
            a->addEnum("Type", c.typeText, getStringsInternal((const E_LIGHT_TYPE*)0), false);
        boost::intrusive_ptr<CLight> light = CLight::allocate();
        // Spot is not the default, so a kept type can be told from one reset to point.
        light->setType(ELT_SPOT);
        light->deserializeAttributes(a.p);
        EXPECT_EQ(c.expected, light->getType()) << c.what;
        EXPECT_EQ(c.logged, log.contains("Unknown light type", ELL_ERROR)) << c.what;
        // Other missing keys take the collection's empty values.
        EXPECT_EQ(SColorf(0, 0, 0, 1), light->getDiffuseColor()) << c.what;
        EXPECT_EQ(core::vector3df(0, 0, 0), light->getAttenuation()) << c.what;
        // Reading a partial description does not keep the light's values: the outer cone goes from
        // its default 45 to 0, and only the type survives a missing key.
        EXPECT_EQ(0.f, light->getOuterCone()) << c.what;
        EXPECT_FALSE(light->getCastShadows()) << c.what;
    }
}
