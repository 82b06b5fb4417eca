#pragma once

#include "support/video/CFakeDriverBuffer.h"
#include "support/video/CRecordingDriver.h"

namespace quarn {
namespace scene {
namespace test {

// A recording driver whose buffers keep their usage and have a driver copy
// of their own, so that usage and bind policies can be seen.
class CFakeBufferDriver : public video::CRecordingDriver {
public:
    using video::CRecordingDriver::CRecordingDriver;

    boost::intrusive_ptr<video::IBuffer> createBuffer(video::E_BUFFER_TYPE type, video::E_BUFFER_USAGE usage, u32 size,
                                                      void* data, bool takeOwnership) override {
        return video::test::createFakeBuffer(type, static_cast<u8>(usage), size, data, takeOwnership);
    }
};

} // namespace test
} // namespace scene
} // namespace quarn
