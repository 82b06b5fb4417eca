/*
 * Maps clip names to indices in a vector fixed at construction and keeps one selected index, which
 * both setClip overloads write and getCurrentClipIndex returns. Start, end, length and range
 * queries answer zero, and loop and range settings are ignored.
 */
#pragma once

// A timeline controller over a fixed table of clip names.

#include "quarn/scene/ITimelineController.h"

#include <strings.h>

#include <string>
#include <vector>

namespace quarn {
namespace scene {

class CClipTableController : public ITimelineController {
public:
    explicit CClipTableController(std::vector<std::string> names) : m_names(names) {}

    void setClip(s32 index) override { current = index; }
    // An unknown name leaves the selection as it was and returns -1.
    s32 setClip(const c8* name) override {
        const s32 index = getClipIndex(name);
        if (index >= 0)
            current = index;
        return index;
    }
    // Linear search that ignores case; of duplicate names the first wins. The name must not be
    // null, as strcasecmp reads it.
    s32 getClipIndex(const c8* name) const override {
        for (size_t i = 0; i < m_names.size(); ++i)
            if (strcasecmp(m_names[i].c_str(), name) == 0)
                return (s32)i;
        return -1;
    }

    // What the animator tests do not use.
    s32 getClipCount() const override { return (s32)m_names.size(); }
    s32 getClipStart(s32) const override { return 0; }
    s32 getClipEnd(s32) const override { return 0; }
    s32 getClipLength(s32) const override { return 0; }
    s32 getCurrentClipStart() const override { return 0; }
    s32 getCurrentClipEnd() const override { return 0; }
    s32 getCurrentClipLength() const override { return 0; }
    s32 getCurrentClipIndex() const override { return current; }
    // Points into the stored string, so the index must lie in 0 to getClipCount() - 1.
    const c8* getClipName(s32 index) const override { return m_names[index].c_str(); }
    void setLoop(bool) override {}
    void setRange(s32, s32, bool) override {}
    s32 getRangeStart() const override { return 0; }
    s32 getRangeEnd() const override { return 0; }

    s32 current = 0;

private:
    std::vector<std::string> m_names;
};

} // namespace scene
} // namespace quarn
