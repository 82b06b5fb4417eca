#include "Interface/Camera/CGameCamera.h"

#include <gtest/gtest.h>

TEST(GameCamera, Builds) { CGameCamera camera; EXPECT_FLOAT_EQ(camera.m_zoom, 0.33f); }
