#pragma once

#include "quarn/core/dimension2d.h"
#include "quarn/core/quarnTypes.h"

namespace quarn {

class IEventReceiver;
namespace io {
class IFileSystem;
} // namespace io

// What a device is created with; the device keeps a copy. The constructor
// holds every default in one place; createDevice overwrites the fields it
// takes as arguments. Fields this engine carries without giving them a
// meaning are named by their place and keep their defaults.
struct SCreationParameters {
    // A video::E_DRIVER_TYPE value: 0 null driver, 1 OpenGL ES 2. Kept as a
    // plain number because callers may ask for types this build does not
    // know (128 and 256 are recognised as unavailable).
    s32 DriverType = 1;
    core::dimension2d<s32> WindowSize = core::dimension2d<s32>(1024, 600);
    u8 Bits = 16;
    u8 ZBufferBits = 16;
    bool Fullscreen = false;
    // Asked of the OpenGL ES 2 driver.
    bool Stencilbuffer = false;
    bool Vsync = false;
    bool ReservedFlag0 = false;
    s32 ReservedValues0[3] = {0, 0, 0};
    s32 ReservedValue1 = 262144;
    bool ReservedFlag1 = true;
    bool ReservedFlags2[2] = {false, false};
    // The user receiver: offered every event first. Not counted.
    IEventReceiver* EventReceiver = 0;
    void* WindowId = 0;
    bool ReservedFlag3 = false;
    s32 ReservedValues4[2] = {-1, -1};
    // The engine version the application was built against; checkVersion
    // compares it with the engine's.
    const char* EngineVersion = "0.1.0.2";
    // Handed by the scene manager to its batch driver.
    u32 BatchVertexBytes = 5242880;
    u32 BatchIndexBytes = 655360;
    // Handed by the video driver to each of its append mesh buffers.
    u32 AppendVertexBytes = 32768;
    u32 AppendIndexBytes = 4096;
    f32 ReservedFloat = 1.0f;
    s32 ReservedValue5 = 0;
    // The application's file system, which the device shares (it takes its
    // own reference). Null: the device asks the engine factory for one. The
    // engine cannot name the game's process-wide file system, so the
    // application hands it in here.
    io::IFileSystem* FileSystem = 0;
};

} // namespace quarn
