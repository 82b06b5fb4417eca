/*
 * Streams height edits as min, max and a 32-bit mode. The list operators pass each command through
 * the single-command ones, so both directions must keep the same field order.
 */
#include "Gameplay/Core/Terrain/Grid/HeightCommand.h"

#include "Application/Data/RTSStream.h"

#include <cstdint>

RTSStream& operator<<(RTSStream& stream, const HeightCommand& command) {
    return stream << command.min << command.max << int32_t(command.mode);
}

RTSStream& operator>>(RTSStream& stream, HeightCommand& command) {
    int32_t mode = 0;
    stream >> command.min >> command.max >> mode;
    command.mode = mode;
    return stream;
}

RTSStream& operator<<(RTSStream& stream, const std::vector<HeightCommand>& commands) {
    stream << uint32_t(commands.size());
    for (const HeightCommand& command : commands)
        stream << command;
    return stream;
}

RTSStream& operator>>(RTSStream& stream, std::vector<HeightCommand>& commands) {
    uint32_t count = 0;
    stream >> count;
    // Emptied even when the count could not be read, so old commands never survive a load.
    commands.clear();
    for (uint32_t i = 0; i < count && !stream.HasError(); ++i) {
        HeightCommand command = {};
        stream >> command;
        // A command cut off partway is dropped.
        if (!stream.HasError())
            commands.push_back(command);
    }
    return stream;
}
