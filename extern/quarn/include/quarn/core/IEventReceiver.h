#pragma once

namespace quarn {

// An input event; its content is defined with the device's input.
struct SEvent;

// Something that can be handed input events (animators, cameras).
class IEventReceiver {
public:
    virtual ~IEventReceiver() {}

    // True when the event was absorbed and must not be passed on.
    virtual bool onEvent(const SEvent& event) = 0;
};

} // namespace quarn
