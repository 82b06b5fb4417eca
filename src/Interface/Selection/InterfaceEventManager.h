#pragma once

#include "Gameplay/Core/Entities/EntityList.h"

#include <map>

struct SCommandEventTemplate;

// Which commands a tap triggers for the current selection, and which of the
// selected entities offer each: command events filed under their tap-
// condition key (the selection manager's interaction-flag bits), equal keys
// in insertion order. A lookup is SearchEvent with the tap's flags, then up
// to that many GetNext. Only the low 22 bits of a searched key count, so the
// touch-controls bit 0x1000000 never prevents a match. A search range stays
// valid until the next AddEvent, ClearEvent or Clear. Main thread.
class InterfaceEventManager {
public:
    enum { KEY_MASK = 0x3FFFFF };

    void Clear();
    // tmpl null: the key's events are replaced by one event without a
    // template, which makes SearchEvent of the key answer 0. Otherwise the
    // entity joins the key's event of that template (once), filed anew when
    // the key has none.
    void AddEvent(unsigned int key, const SCommandEventTemplate* tmpl, int entityId);
    void ClearEvent(unsigned int key);
    // The number of events under key & KEY_MASK; GetNext hands them out.
    int SearchEvent(unsigned int key);
    // The next event's template, its entities copied into the list (when
    // given); null once the range is used up.
    const SCommandEventTemplate* GetNext(EntityList* entities);

    size_t Count() const { return m_events.size(); }

private:
    struct CommandEventData {
        const SCommandEventTemplate* tmpl;
        EntityList entities;
    };
    typedef std::multimap<unsigned int, CommandEventData> TEvents;

    TEvents m_events;
    TEvents::const_iterator m_current;
    int m_remaining = 0;
};
