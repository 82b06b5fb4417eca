#pragma once

#include "quarn/core/CProcessBufferHeap.h"

namespace quarn {
namespace core {

// Sets the scratch heap's excess switch for a scope and restores it after.
class SScopedEnableProcessBufferHeapExcess {
public:
    explicit SScopedEnableProcessBufferHeapExcess(bool enabled) : m_saved(isProcessBufferHeapExcessEnabled()) {
        setProcessBufferHeapExcessEnabled(enabled);
    }
    ~SScopedEnableProcessBufferHeapExcess() { setProcessBufferHeapExcessEnabled(m_saved); }

    SScopedEnableProcessBufferHeapExcess(const SScopedEnableProcessBufferHeapExcess&) = delete;
    SScopedEnableProcessBufferHeapExcess& operator=(const SScopedEnableProcessBufferHeapExcess&) = delete;

private:
    bool m_saved;
};

} // namespace core
} // namespace quarn
