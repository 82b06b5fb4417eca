/*
 * Builds the clip sets that entities animate from and keeps one entry per pair of animation key
 * and model name. RegisterTemplates walks the templates, resolves both string ids to text, has the
 * source read the clips and hands them to Add, which sorts them into sets by clip name. Both use
 * Find, a linear search, to skip known pairs, so the first registration of a pair stands.
 */
#include "Gameplay/Core/Entities/CAnimDescriptorTable.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/UnitProps.h"
#include "Gameplay/Core/Entities/IAnimClipSource.h"

#include <cstring>

const SAnimDescriptor* CAnimDescriptorTable::Add(int animKey, int modelName, const std::vector<SAnimClip>& clips) {
    if (const SAnimDescriptor* known = Find(animKey, modelName))
        return known;
    // The entry lives on the heap because the descriptor points into the entry's own sets and is
    // handed out by address; growing m_entries moves the owning pointers, not the entries.
    std::unique_ptr<SEntry> entry(new SEntry());
    entry->descriptor.animKey = animKey;
    entry->descriptor.modelName = modelName;
    for (int kind = 0; kind < E_ANIM_BASICS_COUNT; ++kind) {
        SAnimClipSet& set = entry->sets[kind];
        for (size_t id = 0; id < clips.size(); ++id) {
            // A substring test: a clip named walk_attack would join both the walk and the attack
            // set.
            if (std::strstr(clips[id].name.c_str(), g_animBasics[kind]) == nullptr)
                continue;
            set.clipIds.push_back(int(id));
            set.durations.push_back(clips[id].duration);
        }
        if (!set.clipIds.empty())
            entry->descriptor.sets[kind] = &set;
    }
    m_entries.push_back(std::move(entry));
    return &m_entries.back()->descriptor;
}

const SAnimDescriptor* CAnimDescriptorTable::Find(int animKey, int modelName) const {
    for (const std::unique_ptr<SEntry>& entry : m_entries) {
        if (entry->descriptor.animKey == animKey && entry->descriptor.modelName == modelName)
            return &entry->descriptor;
    }
    return nullptr;
}

void CAnimDescriptorTable::RegisterTemplates(const CGameDatabase& database, IAnimClipSource& source) {
    std::vector<SAnimClip> clips;
    for (const UnitProps* props : database.GetTemplates()) {
        // Templates without a model have no scene object and no clips.
        if (!props || props->modelName == 0 || Find(props->animKey, int(props->modelName)))
            continue;
        const char* model = database.GetGlobalString(props->modelName);
        const char* file = props->animKey != 0 ? database.GetGlobalString(uint32_t(props->animKey)) : nullptr;
        if (!model || !*model || !file || !*file)
            continue;
        // A file that cannot be read (the source logs why) leaves the pair
        // without a descriptor: its entities play no clips.
        clips.clear();
        if (source.ReadClips(file, clips))
            Add(props->animKey, int(props->modelName), clips);
    }
}
