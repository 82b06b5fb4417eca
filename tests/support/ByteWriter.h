#pragma once

// The byte writer is shared with the sample-data tools.
#include "writers/ByteWriter.h"

namespace kvtest {
using kvwriters::ByteWriter;
} // namespace kvtest
