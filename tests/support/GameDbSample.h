#pragma once

// The sample game database is shared with the sample-data tools.
#include "writers/GameDbSample.h"

namespace kvtest {
using kvwriters::BuildGameDbSample;
using kvwriters::GameDbSample;
} // namespace kvtest
