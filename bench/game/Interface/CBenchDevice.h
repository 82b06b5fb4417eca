#pragma once

#include "support/CBareDevice.h"
#include "quarn/video/draw2d/C2DDriver.h"

// The device the painters reach their 2D driver through.
typedef kvtest::CBareDevice CBenchDevice;
