#pragma once

#include "quarn/core/SAllocator.h"
#include "quarn/video/shader/IVideoModeList.h"

#include <vector>

namespace quarn {
namespace video {

// Modes kept sorted by width, then height, then depth, without duplicates.
// Nothing fills the list on the tablet: the device creates it empty.
class CVideoModeList : public IVideoModeList {
public:
    CVideoModeList();

    s32 getVideoModeCount() const override;
    core::dimension2d<s32> getVideoModeResolution(s32 index) const override;
    s32 getVideoModeDepth(s32 index) const override;
    const core::dimension2d<s32>& getDesktopResolution() const override;
    s32 getDesktopDepth() const override;

    void setDesktop(s32 depth, const core::dimension2d<s32>& size);
    // A mode already listed with the same size and depth is not added again.
    void addMode(const core::dimension2d<s32>& size, s32 depth);

private:
    struct SMode {
        core::dimension2d<s32> size;
        s32 depth;
    };

    bool isIndex(s32 index) const { return index >= 0 && index < (s32)m_modes.size(); }

    std::vector<SMode, core::SAllocator<SMode> > m_modes;
    s32 m_desktopDepth;
    core::dimension2d<s32> m_desktopSize;
};

} // namespace video
} // namespace quarn
