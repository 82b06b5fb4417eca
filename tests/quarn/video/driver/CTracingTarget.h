#pragma once

#include "quarn/video/driver/IRenderTarget.h"

#include <string>
#include <vector>

namespace quarn {
namespace video {

// Logs its binds into a shared trace, to check the order a stack uses.
class CTracingTarget : public IRenderTarget {
public:
    CTracingTarget(IVideoDriver* driver, const char* name, std::vector<std::string>& trace)
        : IRenderTarget(driver, core::dimension2di(256, 128)), m_name(name), m_trace(trace) {}
    void bind() override { m_trace.push_back(std::string("bind ") + m_name); }
    void unbind() override { m_trace.push_back(std::string("unbind ") + m_name); }

private:
    const char* m_name;
    std::vector<std::string>& m_trace;
};

} // namespace video
} // namespace quarn
