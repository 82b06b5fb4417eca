/*
 * Keeps the string packs in a vector indexed by slot and owns them until the manager is destroyed.
 * Lookups by id split the number into slot and index and ask that slot's pack; the lookup by name
 * scans the packs and builds the id from where it found the name. Slots never filled hold null, so
 * readers check for it.
 */
#include "Application/Data/StringManager.h"

StringManager::~StringManager() {
    for (CStrings* pack : m_packs)
        delete pack;
}

CStrings* StringManager::CreateStringPack(int slot) {
    if (slot < 0 || slot >= MAX_SLOTS)
        return nullptr;
    if (size_t(slot) >= m_packs.size())
        m_packs.resize(size_t(slot) + 1, nullptr);
    // Growing the vector moves only the pointers, so packs handed out earlier stay valid.
    if (!m_packs[size_t(slot)])
        m_packs[size_t(slot)] = new CStrings();
    return m_packs[size_t(slot)];
}

CStrings* StringManager::GetStringPack(int slot) const {
    if (slot < 0 || size_t(slot) >= m_packs.size())
        return nullptr;
    return m_packs[size_t(slot)];
}

int StringManager::GetStringIdFromName(const char* name) const {
    for (size_t slot = 0; slot < m_packs.size(); ++slot) {
        if (!m_packs[slot])
            continue;
        int index = m_packs[slot]->GetStringIdFromName(name);
        // Indices beyond the id's ten bits would alias another slot.
        if (index >= 0 && index <= INDEX_MASK)
            return MakeStringId(int(slot), index);
    }
    return -1;
}

const char* StringManager::GetStringNameFromId(int id) const {
    if (id < 0)
        return nullptr;
    // Id 2053 gives slot 2 (2053 >> 10) and index 5 (2053 & 0x3FF).
    const CStrings* pack = GetStringPack(id >> INDEX_BITS);
    return pack ? pack->GetStringName(id & INDEX_MASK) : nullptr;
}

const char* StringManager::GetString(int id) const {
    if (id < 0)
        return "";
    const CStrings* pack = GetStringPack(id >> INDEX_BITS);
    const char* text = pack ? pack->GetString(id & INDEX_MASK) : nullptr;
    return text ? text : "";
}
