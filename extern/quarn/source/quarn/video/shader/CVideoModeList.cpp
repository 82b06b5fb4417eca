/*
 * Keeps a list of distinct video modes in ascending order, beside the desktop's size and depth.
 * Modes are read by index, and an index outside the list gives a zero size or depth. Adding a mode
 * can shift the others, so an index should not be kept across addMode.
 */
#include "quarn/video/shader/CVideoModeList.h"

#include <algorithm>

namespace quarn {
namespace video {

CVideoModeList::CVideoModeList() : m_desktopDepth(0) {}

s32 CVideoModeList::getVideoModeCount() const { return (s32)m_modes.size(); }

core::dimension2d<s32> CVideoModeList::getVideoModeResolution(s32 index) const {
    return isIndex(index) ? m_modes[index].size : core::dimension2d<s32>(0, 0);
}

s32 CVideoModeList::getVideoModeDepth(s32 index) const { return isIndex(index) ? m_modes[index].depth : 0; }

const core::dimension2d<s32>& CVideoModeList::getDesktopResolution() const { return m_desktopSize; }

s32 CVideoModeList::getDesktopDepth() const { return m_desktopDepth; }

void CVideoModeList::setDesktop(s32 depth, const core::dimension2d<s32>& size) {
    m_desktopDepth = depth;
    m_desktopSize = size;
}

void CVideoModeList::addMode(const core::dimension2d<s32>& size, s32 depth) {
    for (const SMode& mode : m_modes)
        if (mode.size == size && mode.depth == depth)
            return;
    m_modes.push_back(SMode{size, depth});
    // Width decides first, then height, then depth: 800x600 at 32 bits comes after 800x600 at 16
    // and before 1024x768 at 16.
    std::sort(m_modes.begin(), m_modes.end(), [](const SMode& a, const SMode& b) {
        if (a.size.Width != b.size.Width)
            return a.size.Width < b.size.Width;
        if (a.size.Height != b.size.Height)
            return a.size.Height < b.size.Height;
        return a.depth < b.depth;
    });
}

} // namespace video
} // namespace quarn
