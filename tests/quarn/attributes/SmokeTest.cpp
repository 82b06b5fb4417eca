/*
 * Creates an attribute set and reads back one stored integer.
 */
#include "quarn/IAttributes.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { quarn::io::IAttributes* a = quarn::io::createAttributes(); a->addInt("a", 1, true); EXPECT_EQ(1, a->getInt("a")); a->drop(); }
