#pragma once

#include "quarn/core/quarnTypes.h"

class CFont;

namespace menu {

// The state kinds of the front end.
enum E_KIND {
    KIND_LOGO = 1,
    KIND_MATCH = 2,
    KIND_MAIN_MENU = 4,
    KIND_LOADING = 6,
    KIND_OPTIONS = 7,
    KIND_BASE_MENU = 8,
    KIND_CONFIRM = 9,
    KIND_CONFIRM_ACTION = 16,
    KIND_PANEL = 10,
    KIND_MSG_PANEL = 14,
    KIND_INFO = 17,
    KIND_SPLASH = 20,
    KIND_MENU_LOADING = 21,
    KIND_SINGLE_PLAYER = 22,
    KIND_INTRO = 24,
    KIND_SAVED_GAMES = 38
};

// The string-table text of an id; "" for a missing text or pack, so that
// a menu without its strings still opens with empty captions.
const char* Text(int id);
// The interface font of a code; null while the fonts are not loaded.
CFont* Font(quarn::u32 code);
// Draws text centred on (x, y) in the font of the code; nothing without
// the font or for an empty text.
void DrawText(const char* text, quarn::u32 fontCode, int x, int y, quarn::u32 flags, int alpha);

} // namespace menu
