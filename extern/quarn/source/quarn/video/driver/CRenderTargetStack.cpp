#include "quarn/video/driver/CRenderTargetStack.h"

#include "quarn/core/quarnAssert.h"

namespace quarn {
namespace video {

void CRenderTargetStack::push(const boost::intrusive_ptr<IRenderTarget>& target) {
    QUARN_ASSERT(target);
    m_targets.push_back(target);
    target->bind();
}

boost::intrusive_ptr<IRenderTarget> CRenderTargetStack::pop() {
    if (m_targets.empty())
        return boost::intrusive_ptr<IRenderTarget>();
    boost::intrusive_ptr<IRenderTarget> top = m_targets.back();
    if (m_targets.size() == 1)
        return top;
    // The one that goes hands its picture on before the one below binds.
    top->unbind();
    m_targets.pop_back();
    m_targets.back()->bind();
    return top;
}

} // namespace video
} // namespace quarn
