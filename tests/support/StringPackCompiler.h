#pragma once

// The string-pack compiler is shared with the sample-data tools.
#include "writers/StringPackCompiler.h"

namespace kvtest {
using kvwriters::StringPackCompiler;
} // namespace kvtest
