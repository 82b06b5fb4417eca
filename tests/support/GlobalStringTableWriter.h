#pragma once

// The string-table writer is shared with the sample-data tools.
#include "writers/GlobalStringTableWriter.h"

namespace kvtest {
using kvwriters::GlobalStringTableWriter;
} // namespace kvtest
