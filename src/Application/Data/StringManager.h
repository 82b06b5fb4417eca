#pragma once

#include "Application/Data/CStrings.h"

#include <vector>

// The string packs by slot. A string id is slot * 1024 + index; -1 means no
// string, so a pack can give ids to at most 1024 strings.
class StringManager {
public:
    enum { INDEX_BITS = 10, INDEX_MASK = 0x3FF, MAX_SLOTS = 1 << 20 };

    StringManager() {}
    ~StringManager();
    StringManager(const StringManager&) = delete;
    StringManager& operator=(const StringManager&) = delete;

    static int MakeStringId(int slot, int index) { return (slot << INDEX_BITS) + index; }

    // The slot's pack, created empty when the slot has none; an existing pack
    // is handed back for reloading. Null for a negative or absurd slot.
    CStrings* CreateStringPack(int slot);
    CStrings* GetStringPack(int slot) const;
    // The first pack in slot order that holds the name gives the id; -1 if none.
    int GetStringIdFromName(const char* name) const;
    // Null when the id names no string.
    const char* GetStringNameFromId(int id) const;
    // The text of the id, or "" when the id names no string.
    const char* GetString(int id) const;

private:
    std::vector<CStrings*> m_packs;
};
