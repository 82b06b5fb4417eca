/*
 * Supplies touch events whose coordinates follow from their id, and a receiver that logs those
 * ids, so that device tests can check order and routing.
 */
#pragma once

#include "quarn/core/IEventReceiver.h"
#include "quarn/core/SEvent.h"

#include <functional>
#include <vector>

namespace kvtest {

inline quarn::SEvent touch(quarn::s32 id, quarn::s32 action = quarn::EPIE_PRESSED) {
    // Starting from zero keeps unset fields equal between two events with the same arguments.
    quarn::SEvent event = {};
    event.EventType = quarn::EET_POINTER_INPUT_EVENT;
    event.PointerInput.ID = id;
    event.PointerInput.X = 10 * id;
    event.PointerInput.Y = 20 * id;
    event.PointerInput.Action = action;
    return event;
}

// Records the touch ids it is offered and answers as told.
class CRecordingReceiver : public quarn::IEventReceiver {
public:
    bool onEvent(const quarn::SEvent& event) override {
        seen.push_back(event.PointerInput.ID);
        // Runs after the id is logged, so nested deliveries are listed behind it.
        if (onSeen)
            onSeen(event);
        return absorb;
    }

    bool absorb = false;
    std::vector<quarn::s32> seen;
    std::function<void(const quarn::SEvent&)> onSeen;
};

} // namespace kvtest
