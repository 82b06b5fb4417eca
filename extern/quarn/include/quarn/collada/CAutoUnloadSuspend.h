#pragma once

#include "quarn/collada/CResFileManager.h"

namespace quarn {
namespace collada {

// Clears the manager's auto-unload flag for a scope and puts the saved value
// back on every way out, so that files referred to meanwhile stay loaded.
class CAutoUnloadSuspend {
public:
    explicit CAutoUnloadSuspend(CResFileManager& manager) : m_manager(manager), m_saved(manager.getAutoUnload()) {
        manager.setAutoUnload(false);
    }
    ~CAutoUnloadSuspend() { m_manager.setAutoUnload(m_saved); }
    CAutoUnloadSuspend(const CAutoUnloadSuspend&) = delete;
    CAutoUnloadSuspend& operator=(const CAutoUnloadSuspend&) = delete;

private:
    CResFileManager& m_manager;
    bool m_saved;
};

} // namespace collada
} // namespace quarn
