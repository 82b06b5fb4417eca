#pragma once

// The game-database writer is shared with the sample-data tools.
#include "writers/GameDbWriter.h"

namespace kvtest {
namespace gdb = kvwriters::gdb;
using kvwriters::GameDbWriter;
} // namespace kvtest
