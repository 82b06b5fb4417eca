/*
 * Gives the menu screens their texts and fonts by number, turning a missing text into an empty
 * string and skipping a draw that lacks its font or text.
 */
#include "Gamestates/Menu/MenuText.h"

#include "Interface/CFont.h"
#include "Interface/FontHelper.h"
#include "Interface/Widgets/CWidgetContext.h"

namespace menu {

const char* Text(int id) {
    const char* text = CWidgetContext::GetString(id);
    return text ? text : "";
}

CFont* Font(quarn::u32 code) { return FontHelper::GetFont(code, true); }

void DrawText(const char* text, quarn::u32 fontCode, int x, int y, quarn::u32 flags, int alpha) {
    CFont* font = Font(fontCode);
    if (!font || !text || !*text)
        return;
    font->DrawString(text, x, y, flags, alpha);
}

} // namespace menu
