#pragma once

#include "quarn/core/vector3d.h"

#include <vector>

class RTSStream;

// One recorded height edit, replayed after a saved game is loaded.
struct HeightCommand {
    quarn::core::vector3df min;
    quarn::core::vector3df max;
    // 0 = ground height, anything else = air height.
    int mode;
};

RTSStream& operator<<(RTSStream& stream, const HeightCommand& command);
RTSStream& operator>>(RTSStream& stream, HeightCommand& command);
// A u32 count, then each command.
RTSStream& operator<<(RTSStream& stream, const std::vector<HeightCommand>& commands);
// Stops at the first read the stream cannot satisfy, so a hostile count
// never allocates more than the stream holds.
RTSStream& operator>>(RTSStream& stream, std::vector<HeightCommand>& commands);
