// Real lights in attribute sets: the light kind holds a reference that keeps
// the light alive, and a light's attribute form survives the XML round trip.

#include "AttributeTestSupport.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace attributesTest;

TEST(LightAttribute, KeepsTheLightAliveUntilTheCollectionGoes) {
    LightPtr light = video::CLight::allocate();
    const video::CLight* raw = light.get();
    {
        SAttributes a;
        a->addLight("light", light, false);
        light.reset();
        LightPtr back = a->getLight("light");
        EXPECT_EQ(raw, back.get());
        EXPECT_EQ(2, back->getReferenceCount());
        light = back;
    }
    EXPECT_EQ(1, light->getReferenceCount());
}

TEST(LightAttribute, LightFormRoundTripsThroughXML) {
    LightPtr light = video::CLight::allocate();
    light->setType(video::ELT_SPOT);
    light->setDiffuseColor(video::SColorf(0.25f, 0.5f, 0.75f, 1));
    light->setAttenuation(core::vector3df(1, 0.5f, 0.125f));
    light->setOuterCone(30);
    // Floats travel as six-digit text, so the default radius (the largest
    // float) would come back a little smaller.
    light->setRadius(250);
    light->setCastShadows(false);
    SAttributes written;
    light->serializeAttributes(written.p);
    const std::vector<u8> bytes = writeXML(written.p, true);
    CByteSink sink;
    sink.m_bytes = bytes;
    EXPECT_NE(std::wstring::npos, sink.text().find(L"<enum name=\"Type\" value=\"Spot\" />"));

    SAttributes read;
    ASSERT_TRUE(readXML(read.p, bytes));
    LightPtr back = video::CLight::allocate();
    back->deserializeAttributes(read.p);
    EXPECT_EQ(video::ELT_SPOT, back->getType());
    EXPECT_EQ(light->getDiffuseColor(), back->getDiffuseColor());
    EXPECT_EQ(light->getAttenuation(), back->getAttenuation());
    EXPECT_EQ(30.f, back->getOuterCone());
    EXPECT_EQ(250.f, back->getRadius());
    EXPECT_FALSE(back->getCastShadows());
}
