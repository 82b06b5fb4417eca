/*
 * Passes a level's script requests to the Lua host and turns failures into log lines and plain
 * return values. A chunk has to be loaded before its functions are looked up, because running it
 * is what defines them.
 */
#include "Gameplay/Script/CLevelScripts.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Script/CLuaScriptManager.h"

#include <cstring>

bool CLevelScripts::LoadChunk(const std::string& chunk, const char* chunkName) {
    const char* name = chunkName ? chunkName : "";
    // The size test comes first so that memcmp never reads past the end of a short chunk, which
    // counts as having no header.
    const bool hasHeader = chunk.size() >= (size_t)CLuaScriptManager::kHeaderSize &&
                           std::memcmp(chunk.data(), CLuaScriptManager::LuaHeader, CLuaScriptManager::kHeaderSize) == 0;
    const int status = m_host.LoadFromBuffer(chunk.data(), chunk.size(), name, false, !hasHeader);
    if (status != 0) {
        const std::string message = m_host.GetErrorMsg();
        CGameLog::error("script: the chunk \"%s\" was refused (%d) %s", name, status, message.c_str());
        return false;
    }
    // A chunk that fails while running is logged by the host; what it
    // defined before the failure stays.
    m_host.Start();
    return true;
}

int CLevelScripts::GetFunction(const std::string& name) {
    // A missing name gives -1, which both StartFunction forms ignore, so a caller may pass the
    // result on unchecked.
    if (!m_host.IsFunctionDefined(name.c_str())) {
        CGameLog::error("script: the function \"%s\" is not defined", name.c_str());
        return -1;
    }
    return m_host.GetFuncRef(name.c_str());
}

void CLevelScripts::StartFunction(int reference, int argument, bool singleInstance) {
    if (reference < 0)
        return;
    const ScriptParam param = ScriptParam::integer(argument);
    // The host's last flag has the opposite sense to singleInstance, hence the negation. Only a
    // lack of threads is logged.
    if (m_host.StartFunction(reference, 1, &param, !singleInstance) == CLuaScriptManager::NoFreeThread)
        CGameLog::warning("script: no free script thread; the function %d is not started", reference);
}

void CLevelScripts::StartFunction(int reference) {
    if (reference < 0)
        return;
    // The false here matches singleInstance = true in the other form.
    if (m_host.StartFunction(reference, 0, nullptr, false) == CLuaScriptManager::NoFreeThread)
        CGameLog::warning("script: no free script thread; the function %d is not started", reference);
}

bool CLevelScripts::IsDefined(const std::string& name) { return m_host.IsFunctionDefined(name.c_str()); }
