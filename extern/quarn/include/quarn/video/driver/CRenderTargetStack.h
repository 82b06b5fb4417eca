#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/video/driver/IRenderTarget.h"

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace quarn {
namespace video {

// The targets a driver draws into, the current one on top. The first target
// pushed (the screen's framebuffer) stays at the bottom: popping it alone
// answers it and keeps it. The stack only binds and unbinds; flushing what
// was meant for the target that goes is the driver's business, before it
// calls push or pop.
class CRenderTargetStack {
public:
    // Binds target as the new top. target must not be null.
    void push(const boost::intrusive_ptr<IRenderTarget>& target);
    // Unbinds the top, binds the one below and answers the one removed; with
    // only the bottom left, answers it without unbinding (null when empty).
    boost::intrusive_ptr<IRenderTarget> pop();
    // Drops every target without unbinding any: the driver is going.
    void clear() { m_targets.clear(); }

    IRenderTarget* top() const { return m_targets.empty() ? 0 : m_targets.back().get(); }
    IRenderTarget* bottom() const { return m_targets.empty() ? 0 : m_targets.front().get(); }
    u32 size() const { return (u32)m_targets.size(); }
    // True while a target other than the bottom one is current.
    bool aboveBottom() const { return m_targets.size() > 1; }

private:
    std::vector<boost::intrusive_ptr<IRenderTarget> > m_targets;
};

} // namespace video
} // namespace quarn
