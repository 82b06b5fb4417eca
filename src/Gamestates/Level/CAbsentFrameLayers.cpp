/*
 * Supplies the layer names and the once-per-layer log line behind the placeholder layers. The
 * overrides in the header pass a layer value to absent, which uses it to index both the flags and
 * the names.
 */
#include "Gamestates/Level/CAbsentFrameLayers.h"

#include "Application/Log/CGameLog.h"

// Must stay in the order of E_LAYER, since absent picks the name by the layer's value.
const char* const CAbsentFrameLayers::LayerNames[EL_COUNT] = {
    "command cursor buttons", // EL_CURSOR_BUTTONS
    "objective arrows",       // EL_OBJECTIVE_ARROWS
    "unit bars",              // EL_UNIT_BARS
    "selection markers",      // EL_SELECTION_MARKERS
    "script timer",           // EL_SCRIPT_TIMER
    "event text",             // EL_EVENT_STRING
    "heads-up display",       // EL_INTERFACE
    "level message",          // EL_LEVEL_MESSAGE
    "message queue",          // EL_MESSAGE_QUEUE
    "achievement notice",     // EL_ACHIEVEMENT_NOTICE
    "achievement toast",      // EL_ACHIEVEMENT_TOAST
    "script frames",          // EL_SCRIPT_FRAMES
    "script animation",       // EL_SCRIPT_ANIMATION
    "script message box",     // EL_SCRIPT_MESSAGE_BOX
    "minimap pings",          // EL_MINIMAP_PINGS
    "multiplayer messages",   // EL_MULTIPLAYER_MESSAGES
};
static_assert(sizeof(CAbsentFrameLayers::LayerNames) / sizeof(CAbsentFrameLayers::LayerNames[0]) ==
                  ILevelFrameLayers::EL_COUNT,
              "one name per layer");

void CAbsentFrameLayers::absent(E_LAYER layer) {
    // The layers are asked again as frames are drawn, so without this check the log would gain a
    // line on each call.
    if (m_reported[layer])
        return;
    m_reported[layer] = true;
    CGameLog::log("The level frame's %s layer is not built yet: it draws nothing", LayerNames[layer]);
}
