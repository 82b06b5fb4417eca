#pragma once

// The package writer is shared with the sample-data tools.
#include "writers/GlaPacker.h"

namespace kvtest {
using kvwriters::GlaPacker;
} // namespace kvtest
