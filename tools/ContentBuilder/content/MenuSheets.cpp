// The front end's sheets. Every frame is described from its screen's draw
// point (see the header); sizes scale with the package's height, taking
// the 600 pixels of the 1024 x 600 package as the reference, so each
// package holds the same frames at its own size.
#include "content/MenuSheets.h"

#include "content/CContentBuilder.h"
#include "fontsheet/FontGlyphMaps.h"
#include "writers/GameDbSample.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace kvcontent {
namespace {

using kvwriters::SSpriteSheet;

const uint8_t MenuSheetFill = 254, MenuSheetAnchor = 253;

// The level message's text box: frame module 311 of the interface sheet,
// widened by 60 pixels by the game.
const int InterfaceTextBoxFModule = 311, DialogTextBoxExtraWidth = 60;

// Colours (0xAARRGGBB).
const uint32_t PanelBody = 0xFF2E4A62, PanelPressed = 0xFF4F7FA6, PanelEdge = 0xFF0B1620;
const uint32_t PanelLight = 0x50FFFFFF, PanelShade = 0x50000000;
const uint32_t ColumnVeil = 0x48000000, ScreenVeil = 0xB0000000, Invisible = 0x00000000;
const uint32_t BarSegment = 0xFF3D9A52, BarLastSegment = 0xFF7CD68E, FooterBand = 0x80203040;
const uint32_t AlertGlow = 0xFFE8A33C;

// Frames of "rts_menu.bsprite" the screens draw.
enum {
    MENU_OVERLAY = 0,
    MENU_FOOTER = 1,
    MENU_EMPTY = 3,
    COLUMN_FIRST = 6,
    COLUMN_PRESSED_FIRST = 10,
    COLUMN_SLOTS = 4,
    PORTAL = 18,
    CONNECTION_LOST = 26,
    CONNECTION_LOST_PRESSED = 31,
    INFO = 22,
    LOADING_BAR = 64,
    LOADING_SEGMENT = 65,
    LOADING_LAST_SEGMENT = 66,
    BACK = 67,
    TITLE = 71,
    MESSAGE_PANEL = 167,
    MESSAGE_OK = 168,
    BADGE_LEFT = 190,
    BADGE_MIDDLE = 192,
    BADGE_RIGHT = 194,
    CHOICE_UPPER = 196,
    CHOICE = 197,
    CHOICE_LOWER = 198
};

// Frames of "rts_menu_in_game.bsprite".
enum { CONFIRM_BUTTON = 0, CONFIRM_PRESSED = 7, CONFIRM_BACKDROP = 40, SCREEN_BACKDROP = 106 };

class CMenuSheetBuilder {
public:
    CMenuSheetBuilder(const kvwriters::SFontSheet& label, const SMenuSheetSize& size)
        : m_size(size), m_frames(SHEET_FRAMES) {
        m_sheet.modules = label.sheet.modules;
        readGlyphs(label.sheet);
    }

    // Over a sheet that exists: its frames kept, frames drawn over them.
    CMenuSheetBuilder(const SSpriteSheet& base, const SMenuSheetSize& size) : m_size(size), m_frames(SHEET_FRAMES) {
        m_sheet.modules = base.modules;
        for (size_t f = 0; f < base.frames.size() && f < m_frames.size(); ++f) {
            const SSpriteSheet::SFrame& frame = base.frames[f];
            const auto first = base.fmodules.begin() + frame.firstFModule;
            m_frames[f].assign(first, first + frame.fmoduleCount);
        }
        readGlyphs(base);
    }

    // A length in the package's pixels for one of the reference package.
    int px(int reference) const { return std::max(1, int(std::lround(reference * m_size.height / 600.0))); }
    int width() const { return m_size.width; }
    int height() const { return m_size.height; }

    void fill(int frame, int x, int y, int w, int h, uint32_t colour) {
        if (w <= 0 || h <= 0)
            return;
        m_frames[size_t(frame)].push_back({fillModule(colour, w, h), 0, int16_t(x), int16_t(y)});
    }

    // A bevelled panel: a dark edge, the body, a light band along the top
    // and a shaded one along the bottom.
    void panel(int frame, int x, int y, int w, int h, bool pressed) {
        const int edge = px(2), band = std::max(1, h / 6);
        fill(frame, x, y, w, h, PanelEdge);
        fill(frame, x + edge, y + edge, w - 2 * edge, h - 2 * edge, pressed ? PanelPressed : PanelBody);
        fill(frame, x + edge, y + edge, w - 2 * edge, band, pressed ? PanelShade : PanelLight);
        fill(frame, x + edge, y + h - edge - band, w - 2 * edge, band, pressed ? PanelLight : PanelShade);
    }

    // Text in the label font, centred on (cx, cy).
    void label(int frame, const std::string& text, int cx, int cy) {
        int advance = 0, lineHeight = 0;
        for (char c : text)
            if (const SSpriteSheet::SFModule* glyph = glyphOf(c)) {
                advance += glyphAdvance(*glyph);
                lineHeight = std::max<int>(lineHeight, m_sheet.modules[glyph->index].height);
            }
        int pen = cx - advance / 2;
        for (char c : text)
            if (const SSpriteSheet::SFModule* glyph = glyphOf(c)) {
                m_frames[size_t(frame)].push_back(
                    {glyph->index, 0, int16_t(pen + glyph->offsetX), int16_t(cy - lineHeight / 2)});
                pen += glyphAdvance(*glyph);
            }
    }

    // Empties a frame, to draw it anew.
    void clear(int frame) { m_frames[size_t(frame)].clear(); }

    // Room for frames past the common count, for a sheet that has more.
    void grow(int frames) {
        if (frames > int(m_frames.size()))
            m_frames.resize(size_t(frames));
    }

    // A frame's anchor, its last frame-module: the screen's edge or middle
    // its other frame-modules are placed from (a negative offset takes the
    // left or top edge, zero the middle, a positive one the right or
    // bottom edge).
    void anchor(int frame, int sideX, int sideY) {
        if (m_anchorModule < 0) {
            m_anchorModule = int(m_sheet.modules.size());
            m_sheet.modules.push_back({MenuSheetAnchor, 0, 0, 0, 0, 0, 0});
        }
        m_frames[size_t(frame)].push_back({uint16_t(m_anchorModule), 0, int16_t(sideX), int16_t(sideY)});
    }

    // An invisible point: a frame's last frame-module where a screen reads
    // the y of its text from it.
    void marker(int frame, int x, int y) { fill(frame, x, y, 1, 1, Invisible); }

    // A button: its panel with, without a caption, a symbol at its centre.
    void button(int frame, int pressedFrame, int x, int y, int w, int h, const std::string& symbol) {
        for (int f : {frame, pressedFrame}) {
            panel(f, x, y, w, h, f == pressedFrame);
            if (!symbol.empty())
                label(f, symbol, x + w / 2, y + h / 2);
        }
    }

    SSpriteSheet take(const std::vector<int>& animationFrames) {
        for (const std::vector<SSpriteSheet::SFModule>& frame : m_frames) {
            m_sheet.frames.push_back({uint8_t(frame.size()), uint16_t(m_sheet.fmodules.size()), 0});
            m_sheet.fmodules.insert(m_sheet.fmodules.end(), frame.begin(), frame.end());
        }
        for (int a = 0; a < SHEET_ANIMATIONS; ++a) {
            m_sheet.anims.push_back({1, uint16_t(m_sheet.aframes.size())});
            m_sheet.aframes.push_back({uint16_t(animationFrames[size_t(a) % animationFrames.size()]), 4, 0, 0, 0});
        }
        m_sheet.imageCount = 1;
        return m_sheet;
    }

private:
    // The label font's glyphs: frame 0 of the sheet, in code point order.
    void readGlyphs(const SSpriteSheet& sheet) {
        const std::vector<int32_t> codes = kvwriters::fontGlyphCodePoints(kvwriters::EFM_LATIN);
        const SSpriteSheet::SFrame& glyphs = sheet.frames.front();
        for (size_t i = 0; i < codes.size() && i < glyphs.fmoduleCount; ++i)
            m_glyphs[codes[i]] = sheet.fmodules[glyphs.firstFModule + i];
    }

    const SSpriteSheet::SFModule* glyphOf(char c) const {
        const auto it = m_glyphs.find(int32_t(uint8_t(c)));
        return it == m_glyphs.end() ? nullptr : &it->second;
    }
    int glyphAdvance(const SSpriteSheet::SFModule& glyph) const {
        return m_sheet.modules[glyph.index].width + glyph.offsetX;
    }
    uint16_t fillModule(uint32_t colour, int w, int h) {
        const auto key = std::make_tuple(colour, w, h);
        const auto it = m_fills.find(key);
        if (it != m_fills.end())
            return it->second;
        const uint16_t index = uint16_t(m_sheet.modules.size());
        m_sheet.modules.push_back({MenuSheetFill, 0, colour, 0, 0, int16_t(w), int16_t(h)});
        m_fills[key] = index;
        return index;
    }

    SMenuSheetSize m_size;
    SSpriteSheet m_sheet;
    std::vector<std::vector<SSpriteSheet::SFModule>> m_frames;
    std::map<int32_t, SSpriteSheet::SFModule> m_glyphs;
    std::map<std::tuple<uint32_t, int, int>, uint16_t> m_fills;
    int m_anchorModule = -1;
};

bool largeScreen(const SMenuSheetSize& size) { return size.width > 719 || size.height > 719; }

// Where the message panel's arc puts its left edge for a panel of height h.
int messagePanelX(const SMenuSheetSize& size, int h) {
    const bool large = largeScreen(size);
    const int r2 = large ? 168100 : 42025, x0 = large ? -270 : -135;
    const int d = size.height / 2 - (size.height - h) / 2;
    return x0 + int(std::sqrt(float(std::max(0, r2 - d * d))));
}

// The single-player road's frames of the menu sheet, at their screen
// places: the carousel arrows on both sides, the four difficulties in a
// column, the five colours (and their disabled looks) along the foot, the
// lock over a preview (around its centre) and on the play button.
const uint32_t TeamColours[5] = {0xFF2060E0, 0xFFE03020, 0xFF30B040, 0xFFE0C020, 0xFFA040C0};

void addRoadFrames(CMenuSheetBuilder& b) {
    const int W = b.width(), H = b.height();
    b.button(37, 38, b.px(16), H / 2 - b.px(40), b.px(64), b.px(80), "<");
    b.button(41, 42, W - b.px(80), H / 2 - b.px(40), b.px(64), b.px(80), ">");
    for (int i = 0; i < 4; ++i)
        b.button(106 + 2 * i, 107 + 2 * i, W / 2 - b.px(160), b.px(120) + i * b.px(80), b.px(320), b.px(64), "");
    const int swatch = b.px(50), gap = b.px(10);
    const int left = W / 2 - (5 * swatch + 4 * gap) / 2, top = H - b.px(150);
    for (int k = 0; k < 5; ++k) {
        const int x = left + k * (swatch + gap);
        b.button(54 + 2 * k, 55 + 2 * k, x, top, swatch, swatch, "");
        b.fill(54 + 2 * k, x + b.px(10), top + b.px(10), swatch - b.px(20), swatch - b.px(20), TeamColours[k]);
        b.fill(55 + 2 * k, x + b.px(6), top + b.px(6), swatch - b.px(12), swatch - b.px(12), TeamColours[k]);
        b.fill(160 + k, x, top, swatch, swatch, PanelEdge);
    }
    b.button(104, 104, -b.px(20), -b.px(20), b.px(40), b.px(40), "#");
    b.button(51, 51, W - b.px(60), H - b.px(72), b.px(32), b.px(32), "#");
}

// The in-game sheet's frames of the level and faction choices: play at the
// bottom right, back at the bottom left, the completion mark.
void addRoadButtons(CMenuSheetBuilder& b) {
    const int W = b.width(), H = b.height();
    b.button(109, 110, W - b.px(200), H - b.px(80), b.px(180), b.px(64), ">");
    b.button(107, 108, b.px(20), H - b.px(80), b.px(120), b.px(64), "<");
    b.button(117, 117, 0, 0, b.px(24), b.px(24), "+");
}

// The in-game sheet's frames of the screens around a match: the pause
// menu's panel and its resume and quit buttons (at their corners), the
// end screens' title banner (its text on the last frame-module's y) and
// their column buttons, the achievement panel and the race icons.
void addMatchScreenFrames(CMenuSheetBuilder& b) {
    const int W = b.width(), H = b.height();
    b.panel(41, 0, 0, W - b.px(320), H - b.px(120), false);
    b.button(2, 9, W - b.px(200), H - b.px(72), b.px(180), b.px(56), "");
    b.button(4, 11, b.px(20), H - b.px(72), b.px(180), b.px(56), "");
    b.panel(80, W / 2 - b.px(260), b.px(8), b.px(520), b.px(56), false);
    b.marker(80, W / 2, b.px(36));
    b.button(81, 82, 0, 0, b.px(260), b.px(56), "");
    b.panel(99, 0, 0, W - b.px(240), b.px(200), false);
    b.marker(99, b.px(20), b.px(20));
    const char* const races[] = {"G", "M", "C", "?"};
    for (int r = 0; r < 4; ++r)
        b.button(76 + r, 76 + r, 0, -b.px(16), b.px(32), b.px(32), races[r]);
}

// The in-game sheet's frames of the saved-games list: the arrows in a
// column at the right edge (the list ends at the up arrow's right edge),
// the delete button under the level's picture (placed by its screen) and
// the highlight of a row, which gives the rows their size.
void addSavedGamesFrames(CMenuSheetBuilder& b) {
    const int W = b.width(), H = b.height();
    const int side = b.px(56), x = W - b.px(20) - side;
    b.button(102, 103, x, H / 4, side, side, "+");
    b.button(104, 105, x, H * 3 / 4 - side, side, side, "-");
    // The game rooms' player and race buttons too: four of them share a row.
    b.button(85, 86, 0, 0, b.px(200), b.px(56), "");
    b.panel(112, 0, 0, W / 2 - b.px(40), b.px(72), true);
}

// The menu sheet's frames of the online screens: the login's rows and its
// button (from their top-left corners, placed by the screen), the arrows
// beside the title (drawn 58 pixels above their frame's place), the
// friends list's back button, the list's backdrop, scroll track and
// thumb, the rank badges, the no-avatar picture and the current mode.
void addOnlineFrames(CMenuSheetBuilder& b) {
    const int W = b.width(), H = b.height();
    b.button(24, 29, 0, 0, b.px(320), b.px(44), "");
    b.button(117, 119, 0, 0, b.px(200), b.px(56), "");
    b.button(118, 119, 0, 0, b.px(200), b.px(56), "");
    const int arrow = b.px(48);
    b.button(45, 46, W / 2 - b.px(270) - arrow + 20, 58 + b.px(4), arrow, arrow, "<");
    b.button(47, 48, W / 2 + b.px(270) - 30, 58 + b.px(4), arrow, arrow, ">");
    b.button(49, 50, b.px(8), H - b.px(64), b.px(120), b.px(56), "<");
    const int listW = W * 3 / 4;
    b.panel(131, W / 2 + b.px(30) - listW / 2, H / 4 - b.px(24), listW, H - H / 4 - b.px(84), false);
    b.fill(132, 0, 0, b.px(8), H / 2, PanelEdge);
    b.fill(133, 0, 0, b.px(8), b.px(24), PanelLight);
    const char* const ranks[] = {"4", "3", "2", "1"};
    for (int k = 0; k < 4; ++k)
        b.button(211 + k, 211 + k, 0, 0, b.px(24), b.px(24), ranks[k]);
    b.button(229, 229, 0, 0, b.px(24), b.px(24), "?");
    const int choiceW = b.px(300), choiceH = b.px(50);
    b.panel(230, -choiceW / 2, -choiceH / 2, choiceW, choiceH, true);
}

// The in-game sheet's online frames: the login panel, whose last
// frame-modules place its fields (the labels' row at n-8, the name field
// from n-4 to n-3, the password field from n-2), and the check mark.
void addOnlineLoginFrames(CMenuSheetBuilder& b) {
    const int W = b.width();
    const int panelW = b.px(640), top = b.px(110), fieldW = b.px(280), fieldH = b.px(44);
    const int left = W / 2 - panelW / 2;
    b.panel(64, left, top, panelW, b.px(170), false);
    b.marker(64, left, top + b.px(40));
    for (int i = 0; i < 3; ++i)
        b.marker(64, left, top);
    const int fieldY = top + b.px(80);
    b.marker(64, left + b.px(30), fieldY);
    b.marker(64, left + b.px(30) + fieldW, fieldY + fieldH);
    b.marker(64, left + panelW - b.px(30) - fieldW, fieldY);
    b.marker(64, left, top);
    b.button(114, 114, 0, -b.px(12), b.px(24), b.px(24), "v");
}

// The menu sheet's frames of the local multiplayer screens: the mode
// choices at their places (local over online), the host list (its body,
// header, selected row and scroll thumb, from their top-left corners, as
// wide as the table's three columns), the search's join and refresh
// buttons with their disabled looks along the foot, and the room's confirm
// button (from its top-left corner).
void addMultiplayerMenuFrames(CMenuSheetBuilder& b) {
    const int W = b.width(), H = b.height();
    const bool large = W > 719 || H > 719;
    const int choiceW = b.px(320), choiceH = b.px(64);
    b.button(124, 125, (W - choiceW) / 2, H / 2 - b.px(90), choiceW, choiceH, "");
    b.button(126, 127, (W - choiceW) / 2, H / 2 + b.px(20), choiceW, choiceH, "");
    const int tableW = large ? 865 : 380, top = large ? 66 : 33;
    const int tableH = H - top - b.px(100), headerH = b.px(40);
    b.fill(114, 0, 0, tableW, tableH, PanelEdge);
    b.fill(114, b.px(2), b.px(2), tableW - b.px(4), tableH - b.px(4), ColumnVeil);
    b.panel(138, 0, 0, tableW, headerH, false);
    b.fill(143, 0, 0, tableW, b.px(44), PanelPressed);
    // The scroll thumb (133) and the join button's frames (117 to 119, from
    // their top-left corners, placed by the search screen along the foot)
    // are the online screens' frames of the same sheet.
    const int footY = H - b.px(80), buttonW = b.px(200), buttonH = b.px(64);
    b.button(135, 136, (W - buttonW) / 2, footY, buttonW, buttonH, "");
    b.fill(137, (W - buttonW) / 2, footY, buttonW, buttonH, PanelEdge);
    b.button(94, 95, 0, 0, b.px(240), b.px(56), "");
}

// The in-game sheet's frames of a game room, from their top-left corners
// unless said: the race and team buttons with their disabled looks, the
// ready box and its mark, the choice panel, the info panel along the foot
// (at its place) and the start button inside it at the right (at its place).
void addRoomFrames(CMenuSheetBuilder& b) {
    const int W = b.width(), H = b.height();
    const int rowW = b.px(200), rowH = b.px(56);
    b.fill(89, 0, 0, rowW, rowH, PanelEdge);
    b.button(90, 91, 0, 0, rowW, rowH, "");
    b.fill(92, 0, 0, rowW, rowH, PanelEdge);
    b.button(93, 94, 0, 0, rowW, rowH, "");
    b.fill(95, 0, 0, rowW, rowH, PanelEdge);
    b.label(96, "READY", rowW / 2, rowH / 2);
    b.panel(98, 0, 0, rowW + b.px(80), 4 * rowH + b.px(120), false);
    const int panelH = b.px(130);
    b.panel(97, 0, H - panelH, W, panelH, false);
    b.button(50, 51, W - b.px(220), H - panelH + (panelH - b.px(64)) / 2, b.px(200), b.px(64), ">");
}


// A slider's bar (and its pressed look, the next frame) from its top-left
// corner, its touch area as tall as the knob, and the knob (with its
// pressed look) around its point.
void sliderFrames(CMenuSheetBuilder& b, int bar, int knob) {
    const int barW = b.px(420), barH = b.px(40), side = b.px(36);
    for (int f : {bar, bar + 1}) {
        b.fill(f, 0, barH / 2 - b.px(4), barW, b.px(8), PanelEdge);
        b.fill(f, b.px(40), barH / 2 - b.px(2), barW - b.px(80), b.px(4), f == bar + 1 ? BarLastSegment : BarSegment);
        b.fill(f, 0, 0, barW, barH, Invisible);
    }
    b.button(knob, knob + 1, -side / 2, -side / 2, side, side, "");
}

// The settings screens' frames of the menu sheet: the slider bar and its
// knob (the knob around its point), the attack-move switch (built at its
// place), the two scheme buttons (at the point they are built at) and the
// language buttons (each at its place, in two rows, with its code), the
// achievements' arrows and the information screen's link symbol.
void addSettingsFrames(CMenuSheetBuilder& b) {
    const int W = b.width(), H = b.height();
    sliderFrames(b, 178, 180);
    const int toggleW = b.px(110), toggleH = b.px(50);
    b.button(139, 140, 0, 0, toggleW, toggleH, "OFF");
    b.button(141, 142, 0, 0, toggleW, toggleH, "ON");
    const int schemeW = b.px(180), schemeH = b.px(56);
    b.panel(69, -schemeW / 2, 0, schemeW, schemeH, false);
    b.panel(70, -schemeW / 2, 0, schemeW, schemeH, true);
    b.fill(70, -schemeW / 2, schemeH - b.px(6), schemeW, b.px(6), BarLastSegment);
    b.panel(228, -schemeW / 2, 0, schemeW, schemeH, true);
    const char* const codes[7] = {"EN", "FR", "DE", "ES", "IT", "JA", "PT"};
    const int langW = b.px(150), langH = b.px(64), gap = b.px(20);
    for (int k = 0; k < 7; ++k) {
        const int row = k / 4, inRow = row == 0 ? 4 : 3, col = k % 4;
        const int x = W / 2 - (inRow * langW + (inRow - 1) * gap) / 2 + col * (langW + gap);
        const int y = H / 2 - langH - gap / 2 + row * (langH + gap);
        b.button(72 + 2 * k, 73 + 2 * k, x, y, langW, langH, codes[k]);
        b.fill(73 + 2 * k, x, y + langH - b.px(6), langW, b.px(6), BarLastSegment);
    }
    const int arrow = b.px(56);
    b.button(90, 91, 0, 0, arrow, arrow, "+");
    b.button(92, 93, 0, 0, arrow, arrow, "-");
    b.label(170, "@", b.px(16), b.px(16));
}

// The in-game sheet's frames of the settings screens and the pause menu's
// pages: the HUD preview, the locked achievement row, the page arrows,
// the back button, the scheme buttons, the objectives' scroll buttons,
// the tabs (at the tab bar's place), the switch, the slider and the
// scroll indicator.
void addSettingsInGameFrames(CMenuSheetBuilder& b) {
    const int W = b.width(), H = b.height();
    b.button(125, 125, 0, 0, b.px(52), b.px(52), "II");
    b.panel(100, 0, 0, W - b.px(240), b.px(200), true);
    b.marker(100, b.px(20), b.px(20));
    const int arrow = b.px(56);
    b.button(12, 13, b.px(180), H / 2 - arrow / 2, arrow, arrow, "<");
    b.button(14, 15, W - b.px(180) - arrow, H / 2 - arrow / 2, arrow, arrow, ">");
    b.button(26, 27, b.px(220), H - b.px(72), b.px(120), b.px(56), "<");
    b.button(28, 29, 0, 0, b.px(180), b.px(56), "");
    b.button(30, 31, 0, 0, b.px(40), b.px(40), "+");
    b.button(32, 33, 0, 0, b.px(40), b.px(40), "-");
    b.button(34, 35, 0, 0, b.px(160), b.px(44), "");
    // The pause menu's page header stands right of its objectives header.
    b.button(38, 39, b.px(170), 0, b.px(160), b.px(44), "");
    b.button(60, 61, 0, 0, b.px(110), b.px(50), "OFF");
    b.button(62, 63, 0, 0, b.px(110), b.px(50), "ON");
    sliderFrames(b, 71, 73);
    b.fill(127, 0, 0, b.px(6), b.px(260), PanelEdge);
    b.fill(128, 0, 0, b.px(4), b.px(20), BarLastSegment);
}
// The pause menu's objectives: the tile behind an objective's text, drawn
// from the middle of the screen (the row's centre) down.
void addObjectivesFrames(CMenuSheetBuilder& b) {
    const int halfWidth = b.px(300), tile = b.px(32);
    b.fill(115, -halfWidth, 0, 2 * halfWidth, tile, PanelEdge);
    b.fill(115, -halfWidth + b.px(2), b.px(1), 2 * halfWidth - b.px(4), tile - b.px(2), PanelPressed);
}
} // namespace

SMenuLayout menuLayout(const SMenuSheetSize& size) {
    const int h = size.height;
    return {std::max(1, int(std::lround(320 * h / 600.0))), std::max(1, int(std::lround(64 * h / 600.0))),
            std::max(1, int(std::lround(14 * h / 600.0)))};
}

SSpriteSheet menuButtonsSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size) {
    CMenuSheetBuilder b(label, size);
    const int W = b.width(), H = b.height();
    const SMenuLayout column = menuLayout(size);

    // Behind every menu: a veil under the column and a band along the foot.
    b.fill(MENU_OVERLAY, 0, 0, column.columnWidth + b.px(40), H, ColumnVeil);
    b.fill(MENU_FOOTER, 0, H - b.px(6), W, b.px(6), FooterBand);

    // The column, from its top-left corner; the screens move it to the
    // middle of the screen and write their captions on it.
    for (int i = 0; i < COLUMN_SLOTS; ++i)
        b.button(COLUMN_FIRST + i, COLUMN_PRESSED_FIRST + i, 0, i * (column.columnHeight + column.columnGap),
                 column.columnWidth, column.columnHeight, "");

    // Corner buttons at their places: the portal and, drawn 65 pixels
    // lower by its screen, the information button; the back button.
    const int corner = b.px(64);
    b.button(PORTAL, PORTAL + 1, W - corner - b.px(8), b.px(8), corner, b.px(56), "@");
    b.button(INFO, INFO + 1, W - corner - b.px(8), b.px(8), corner, b.px(56), "i");
    b.button(BACK, BACK + 1, b.px(8), H - b.px(64), b.px(120), b.px(56), "<");

    // The title banner; its text sits on the last frame-module's y.
    b.panel(TITLE, W / 2 - b.px(260), 0, b.px(520), b.px(56), false);
    b.marker(TITLE, W / 2, b.px(28));

    // The loading bar: a frame round the segments that fill it.
    const int barW = b.px(480), barH = b.px(24), edge = b.px(2);
    b.fill(LOADING_BAR, 0, 0, barW, edge, PanelEdge);
    b.fill(LOADING_BAR, 0, barH - edge, barW, edge, PanelEdge);
    b.fill(LOADING_BAR, 0, 0, edge, barH, PanelEdge);
    b.fill(LOADING_BAR, barW - edge, 0, edge, barH, PanelEdge);
    b.fill(LOADING_SEGMENT, 0, edge * 2, b.px(20), barH - edge * 4, BarSegment);
    b.fill(LOADING_LAST_SEGMENT, 0, edge * 2, b.px(20), barH - edge * 4, BarLastSegment);

    // The message panel, centred by its arc, and its OK button inside it.
    const int panelH = H / 2, panelX = messagePanelX(size, panelH);
    b.panel(MESSAGE_PANEL, 0, 0, W - 2 * panelX, panelH, false);
    const int okY = (H - panelH) / 2 + panelH - b.px(70);
    b.button(MESSAGE_OK, MESSAGE_OK + 1, W / 2 - b.px(80), okY, b.px(160), b.px(56), "");
    // The connection-lost screen's button, drawn at the sheet's origin: low in the middle.
    b.button(CONNECTION_LOST, CONNECTION_LOST_PRESSED, W / 2 - b.px(100), H - b.px(130), b.px(200), b.px(56), "");

    // The stretchable badge (achievements): a left cap with its symbol, a
    // middle piece and a right cap, each from its own left edge.
    const int badgeH = b.px(50), cap = b.px(56), piece = b.px(16), bevel = b.px(2);
    for (int pressed = 0; pressed < 2; ++pressed) {
        const uint32_t body = pressed ? PanelPressed : PanelBody;
        b.fill(BADGE_LEFT + pressed, 0, 0, cap, badgeH, PanelEdge);
        b.fill(BADGE_LEFT + pressed, bevel, bevel, cap - bevel, badgeH - 2 * bevel, body);
        b.label(BADGE_LEFT + pressed, "*", cap / 2, badgeH / 2);
        b.fill(BADGE_MIDDLE + pressed, 0, 0, piece, badgeH, PanelEdge);
        b.fill(BADGE_MIDDLE + pressed, 0, bevel, piece, badgeH - 2 * bevel, body);
        b.fill(BADGE_RIGHT + pressed, 0, 0, piece, badgeH, PanelEdge);
        b.fill(BADGE_RIGHT + pressed, 0, bevel, piece - bevel, badgeH - 2 * bevel, body);
    }

    // The game-mode choices, around the point they are built at: one row
    // (stacked by its screen), and an upper and a lower one.
    const int choiceW = b.px(300), choiceH = b.px(50);
    b.button(CHOICE, CHOICE + 3, -choiceW / 2, -choiceH / 2, choiceW, choiceH, "");
    b.button(CHOICE_UPPER, CHOICE_UPPER + 3, -choiceW / 2, -b.px(70), choiceW, choiceH, "");
    b.button(CHOICE_LOWER, CHOICE_LOWER + 3, -choiceW / 2, b.px(20), choiceW, choiceH, "");

    addRoadFrames(b);
    addOnlineFrames(b);
    addMultiplayerMenuFrames(b);
    addSettingsFrames(b);

    // The background animations show the foot band (animation 0) and
    // nothing (the others).
    return b.take({MENU_FOOTER, MENU_EMPTY});
}

SSpriteSheet inGameMenuSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size) {
    CMenuSheetBuilder b(label, size);
    const int W = b.width(), H = b.height();

    // The confirmation: its buttons from their top-left corner, stacked by
    // their screen under the middle of the screen, on a veiled panel.
    b.button(CONFIRM_BUTTON, CONFIRM_PRESSED, 0, 0, b.px(240), b.px(56), "");
    b.fill(CONFIRM_BACKDROP, 0, 0, W, H, ScreenVeil);
    b.panel(CONFIRM_BACKDROP, W / 12, H / 2 - b.px(130), W - W / 6, b.px(260), false);

    // A screen's backdrop with its title banner; the 800 and 854 screens
    // draw the title 230 and 15 pixels above the last frame-module's y.
    b.fill(SCREEN_BACKDROP, 0, 0, W, H, ScreenVeil);
    b.panel(SCREEN_BACKDROP, W / 2 - b.px(260), 0, b.px(520), b.px(56), false);
    const int lift = W == 800 ? 230 : W == 854 ? 15 : 0;
    b.marker(SCREEN_BACKDROP, W / 2, b.px(28) + lift);
    addRoadButtons(b);
    addMatchScreenFrames(b);
    addSavedGamesFrames(b);
    addOnlineLoginFrames(b);
    addRoomFrames(b);
    addSettingsInGameFrames(b);
    addObjectivesFrames(b);
    return b.take({MENU_EMPTY});
}

// The match's touch panels: the four command slots (frames 3 to 6, pressed
// 7 to 10) in a column left of the select buttons above the skip button,
// the sub-panel mark (264, 330), and the group panel at the bottom left
// above the follow button: its backdrops (11 open, 14 closed), the toggle
// (12/13 open, 15/16 closed), the three group buttons (17 to 19, pressed
// 20 to 22) and their numbers (194 to 196 filled, 197 to 199 empty).
static void addTouchPanels(CMenuSheetBuilder& b, int side, int gap) {
    for (int k = 0; k < 4; ++k) {
        const int y = -(4 - k) * (side + gap) - side - gap;
        b.clear(3 + k);
        b.clear(7 + k);
        b.button(3 + k, 7 + k, -2 * (gap + side), y, side, side, "");
        b.anchor(3 + k, 1, 1);
        b.anchor(7 + k, 1, 1);
    }
    for (int f : {264, 330}) {
        b.clear(f);
        b.label(f, "...", 0, 0);
    }
    const int row = -2 * (gap + side);
    b.clear(11);
    b.panel(11, gap / 2, row - gap / 2, 4 * (side + gap), side + gap, false);
    b.anchor(11, -1, 1);
    b.clear(14);
    b.panel(14, gap / 2, row - gap / 2, side + gap, side + gap, false);
    b.anchor(14, -1, 1);
    const struct {
        int frame, pressed;
        const char* symbol;
    } toggles[] = {{12, 13, "<"}, {15, 16, ">"}};
    for (const auto& toggle : toggles) {
        b.clear(toggle.frame);
        b.clear(toggle.pressed);
        b.button(toggle.frame, toggle.pressed, gap, row, side, side, toggle.symbol);
        b.anchor(toggle.frame, -1, 1);
        b.anchor(toggle.pressed, -1, 1);
    }
    const char* const numbers[] = {"1", "2", "3"};
    for (int g = 0; g < 3; ++g) {
        b.clear(17 + g);
        b.clear(20 + g);
        b.button(17 + g, 20 + g, gap + (g + 1) * (side + gap), row, side, side, "");
        b.anchor(17 + g, -1, 1);
        b.anchor(20 + g, -1, 1);
        for (int f : {194 + g, 197 + g}) {
            b.clear(f);
            b.label(f, f < 197 ? std::string("[") + numbers[g] + "]" : numbers[g], 0, 0);
        }
    }
}

// The command cursor's chooser panel, centred on the screen: the panel
// with its two page tabs and close button, four item buttons (each with
// its info button, the caption's line as its second-to-last frame-module),
// the cost rows and trait corners painted around an item's centre, the
// training queue's five slots, the information tab's head and body (open
// outlines, so that the text shows through), and the confirm and cancel
// buttons that float beside the placement ghost.
void addCommandPanelFrames(CMenuSheetBuilder& b) {
    const auto s = [&b](int v) { return v < 0 ? -b.px(-v) : v == 0 ? 0 : b.px(v); };
    const uint32_t Veil = 0x90000000, Mineral = 0xFF4FA8E8, Energy = 0xFFE8D84F, Supply = 0xFF5FD36A,
                   Dim = 0xFF6A7680, Outline = 0xFFB8C8D8;
    const auto centred = [&b](int frame) { b.anchor(frame, 0, 0); };
    for (int f : {40, 45}) {
        b.clear(f);
        b.panel(f, s(-460), s(-240), s(920), s(500), false);
        centred(f);
    }
    const int tabs[2][2] = {{41, 43}, {42, 44}};
    for (int t = 0; t < 2; ++t) {
        for (int f : tabs[t])
            b.clear(f);
        b.button(tabs[t][0], tabs[t][1], s(-440 + 170 * t), s(-282), s(160), s(42), "");
        centred(tabs[t][0]);
        centred(tabs[t][1]);
    }
    for (int f : {36, 37, 38, 39})
        b.clear(f);
    b.button(38, 36, s(414), s(-236), s(40), s(40), "");
    centred(38);
    centred(36);
    b.label(39, "X", 0, 0);
    b.label(37, "X", 0, 0);
    for (int i = 0; i < 4; ++i) {
        const int x = s(-440 + 220 * i), y = s(-200), w = s(200), h = s(280);
        for (int f : {46 + i, 50 + i, 54 + i, 345 + i, 349 + i})
            b.clear(f);
        b.panel(46 + i, x, y, w, h, false);
        b.panel(50 + i, x, y, w, h, true);
        b.panel(54 + i, x, y, w, h, false);
        b.fill(54 + i, x, y, w, h, Veil);
        for (int f : {46 + i, 50 + i, 54 + i}) {
            b.marker(f, x + w / 2, y + s(240));
            centred(f);
        }
        b.button(345 + i, 349 + i, x + w - s(40), y + s(8), s(32), s(32), "i");
        centred(345 + i);
        centred(349 + i);
    }
    // Cost rows around an item's centre: minerals, energy and supply boxes,
    // each number written right of its box.
    const uint32_t costColours[2][3] = {{Mineral, Energy, Supply}, {Dim, Dim, Dim}};
    for (int f = 338; f <= 341; ++f) {
        b.clear(f);
        const bool unavailable = f >= 340, supply = f == 338 || f == 340;
        for (int k = 0; k < (supply ? 3 : 2); ++k)
            b.fill(f, s(-90 + 60 * k), s(60), s(14), s(14), costColours[unavailable ? 1 : 0][k]);
    }
    // The trait corners: a reference point, then the four corners.
    b.clear(337);
    b.marker(337, 0, 0);
    const int corners[4][2] = {{-90, -140}, {-90, 40}, {90, 40}, {90, -140}};
    for (const auto& c : corners)
        b.marker(337, s(c[0]), s(c[1]));
    // The footprint badges, 1 to 4 tiles a side, above the icon.
    const char* const sizes[4] = {"1x1", "2x2", "3x3", "4x4"};
    for (int side = 1; side <= 4; ++side) {
        b.clear(113 + side);
        b.label(113 + side, sizes[side - 1], s(-60), s(-100));
    }
    // The progress bar's area below a button's centre (frame-module 1).
    b.clear(333);
    b.marker(333, 0, 0);
    b.fill(333, s(-28), s(22), s(56), s(8), Invisible);
    // The training queue's slots under the items.
    for (int i = 0; i < 5; ++i) {
        const int x = s(-210 + 84 * i), y = s(120), side = s(72);
        for (int f : {68 + i, 325 + i, 58 + i, 63 + i})
            b.clear(f);
        b.button(68 + i, 325 + i, x, y, side, side, "");
        b.fill(58 + i, x, y, side, side, PanelEdge);
        b.label(63 + i, "-", x + side / 2, y + side / 2);
        for (int f : {68 + i, 325 + i, 58 + i, 63 + i})
            centred(f);
    }
    // The information tab: the head (frame-module 1 the text's left edge,
    // 2 its right edge, 3 the icon's area) and the body (2 and 3 the
    // knob's way), both open outlines; the knob.
    const int edge = s(2);
    for (int f : {353, 354, 355, 356})
        b.clear(f);
    b.fill(353, s(-300), s(-220), s(600), edge, Outline);
    b.marker(353, s(-180), s(-200));
    b.marker(353, s(280), s(-200));
    b.fill(353, s(-290), s(-210), s(100), s(70), Invisible);
    b.fill(353, s(-300), s(-220), edge, s(90), Outline);
    b.fill(353, s(300) - edge, s(-220), edge, s(90), Outline);
    centred(353);
    b.fill(354, s(-300), s(-130), s(600), edge, Outline);
    b.fill(354, s(-300), s(200) - edge, s(600), edge, Outline);
    b.marker(354, s(285), s(-120));
    b.marker(354, s(285), s(180));
    b.fill(354, s(-300), s(-130), edge, s(330), Outline);
    b.fill(354, s(300) - edge, s(-130), edge, s(330), Outline);
    centred(354);
    b.fill(355, s(-6), s(-10), s(12), s(20), Outline);
    b.fill(356, s(-6), s(-10), s(12), s(20), PanelPressed);
    // Back from the tab, at the panel's bottom left.
    for (int f : {357, 358, 359, 360})
        b.clear(f);
    b.button(357, 358, s(-440), s(200), s(100), s(44), "");
    centred(357);
    centred(358);
    b.label(359, "<", 0, 0);
    b.label(360, "<", 0, 0);
    // Confirm and cancel float beside the ghost, around their point.
    for (int f : {106, 107, 108, 109, 110, 111, 112, 113})
        b.clear(f);
    b.button(106, 107, s(-60), s(-30), s(120), s(60), "");
    b.button(108, 109, s(-60), s(-30), s(120), s(60), "");
    b.label(110, "OK", 0, 0);
    b.label(111, "OK", 0, 0);
    b.label(112, "X", 0, 0);
    b.label(113, "X", 0, 0);
}

// The command panel's icons, past the common frames: each command kind's
// initials drawn around a slot's centre, pushed down a little while held,
// and on a dark veil while the command cannot be given.
void addCommandIcons(CMenuSheetBuilder& b) {
    const int count = kvwriters::SampleCommandCount(), side = b.px(40), push = b.px(2);
    b.grow(kvwriters::SAMPLE_COMMAND_ICONS + 3 * count);
    for (int c = 0; c < count; ++c) {
        std::string initials;
        for (const char* p = kvwriters::SampleCommandName(c); *p; ++p)
            if (*p >= 'A' && *p <= 'Z')
                initials += *p;
        const int ready = kvwriters::SAMPLE_COMMAND_ICONS + 3 * c;
        b.label(ready, initials, 0, 0);
        b.label(ready + 1, initials, 0, push);
        b.fill(ready + 2, -side / 2, -side / 2, side, side, ScreenVeil);
        b.label(ready + 2, initials, 0, 0);
    }
}

// The statistics screen's frames: its four category tabs (a button at
// the tab's place, the selected look pressed), the table's panel, the rows'
// backgrounds for two to four players (frame 392 + players; one player's
// would be the last tab's frame, and a table has two players at least; the table's
// columns marked by the last frame-modules of 395 and 396: the four rows'
// y, the race's x, the three value columns and the sum) and the banner
// around its text. Places follow the screen's table: rows from 3/8 of the
// height, a tenth of the height apart, the columns from the middle on.
void addStatisticsFrames(CMenuSheetBuilder& b) {
    const int W = b.width(), H = b.height();
    const int tabW = b.px(160), tabH = b.px(40);
    for (int t = 0; t < 4; ++t) {
        b.clear(386 + 2 * t);
        b.clear(387 + 2 * t);
        b.button(387 + 2 * t, 386 + 2 * t, 0, 0, tabW, tabH, "");
    }
    const int rowH = H / 10, top = H * 3 / 8, left = W / 16, right = W - W / 16;
    b.clear(385);
    b.panel(385, left, top - rowH * 3 / 2, right - left, 5 * rowH, false);
    for (int rows = 2; rows <= 4; ++rows) {
        const int frame = 392 + rows;
        b.clear(frame);
        for (int r = 0; r < rows; ++r)
            b.fill(frame, left + b.px(8), top + r * rowH - rowH / 2 + b.px(3), right - left - 2 * b.px(8),
                   rowH - 2 * b.px(3), ColumnVeil);
    }
    const int firstColumn = W / 2, columnW = W / 8;
    b.marker(395, firstColumn, top - rowH);
    b.marker(395, firstColumn + columnW, top - rowH);
    b.marker(395, firstColumn + 2 * columnW, top - rowH);
    for (int r = 0; r < 4; ++r)
        b.marker(396, W / 8, top + r * rowH);
    b.marker(396, W / 3, top);
    for (int c = 0; c < 4; ++c)
        b.marker(396, firstColumn + c * columnW, top - rowH);
    b.clear(439);
    b.panel(439, -b.px(200), -b.px(24), b.px(400), b.px(48), false);
}

// The level messages' portraits (frames 147 to 161, painted at the
// screen's origin): a panel at the middle of the left edge, clear of the
// HUD's buttons, with the speaker's letter, each speaker its own colour
// band.
void addPortraitFrames(CMenuSheetBuilder& b) {
    const int H = b.height();
    const int side = b.px(112), x = b.px(8), y = H / 2 - side / 2;
    for (int f = 147; f <= 161; ++f) {
        b.clear(f);
        b.panel(f, x, y, side, side, false);
        b.fill(f, x + b.px(8), y + side - b.px(20), side - b.px(16), b.px(12), TeamColours[(f - 147) % 5]);
        b.label(f, std::string(1, char('A' + (f - 147))), x + side / 2, y + side / 2 - b.px(6));
    }
}

// The level message's places (its dialogue box, the text box at frame
// module 311 of the interface sheet, the speaker's name): right of the
// portrait panel at the middle of the left edge.
struct SDialogPlaces {
    int panelX, panelY, panelW, panelH;
    int textX, textY, textW, textH;
    int nameX, nameY;
};

SDialogPlaces dialogPlaces(const SMenuSheetSize& size) {
    const auto px = [&size](int reference) { return std::max(1, int(std::lround(reference * size.height / 600.0))); };
    const int side = px(112), portraitX = px(8), portraitY = size.height / 2 - side / 2;
    SDialogPlaces p;
    p.textX = portraitX + side + px(12);
    p.textY = portraitY;
    p.textW = size.width / 2;
    p.textH = px(150);
    p.panelX = px(4);
    p.panelY = portraitY - px(40);
    p.panelW = p.textX + p.textW + DialogTextBoxExtraWidth + px(8) - p.panelX;
    p.panelH = p.textY + p.textH + px(8) - p.panelY;
    p.nameX = p.textX + px(4);
    p.nameY = portraitY - px(20);
    return p;
}

// Puts a frame-module at an absolute index of the table without breaking
// a frame: it goes in front of the frame that holds that index, with
// uncounted copies before it, and the frames from there on move along.
void placeFModuleAt(SSpriteSheet& sheet, size_t at, const SSpriteSheet::SFModule& fm) {
    size_t position = std::min(at, sheet.fmodules.size());
    for (const SSpriteSheet::SFrame& frame : sheet.frames)
        if (frame.fmoduleCount > 0 && frame.firstFModule <= at && at < size_t(frame.firstFModule) + frame.fmoduleCount)
            position = std::min(position, size_t(frame.firstFModule));
    const size_t added = at - position + 1;
    sheet.fmodules.insert(sheet.fmodules.begin() + long(position), added, fm);
    for (SSpriteSheet::SFrame& frame : sheet.frames)
        if (frame.firstFModule >= position)
            frame.firstFModule = uint16_t(frame.firstFModule + added);
}

SSpriteSheet interfaceSheetWithHudButtons(const SSpriteSheet& grid, const SMenuSheetSize& size) {
    CMenuSheetBuilder b(grid, size);
    const int side = b.px(52), gap = b.px(8);
    // (frame, pressed frame, anchor side x and y, panel from the anchor, symbol)
    struct SHudButton {
        int frame, pressed, sideX, sideY, x, y, w, h;
        const char* symbol;
    };
    const SHudButton buttons[] = {
        {23, 27, -1, -1, gap, gap, side, side, "II"},                                 // menu
        {25, 29, 1, -1, -gap - side, side + 2 * gap, side, side, "?"},               // objectives
        {323, 324, 1, 1, -gap - 3 * side, -gap - side, 3 * side, side, ">>"},        // skip
        {428, 429, 0, -1, -side / 2, side + 2 * gap, side, side, "*"},               // notice
        {302, 306, 1, 0, -gap - side, -side * 3 / 2 - gap, side, side, ""},          // next event
        {301, 305, 1, 0, -gap - side, -side / 2, side, side, "+"},                   // select
        {300, 304, 1, 0, -gap - side, side / 2 + gap, side, side, "-"},              // deselect
        {299, 303, -1, 1, gap, -gap - side, side, side, "@"},                         // follow
    };
    for (const SHudButton& button : buttons) {
        b.clear(button.frame);
        b.clear(button.pressed);
        b.button(button.frame, button.pressed, button.x, button.y, button.w, button.h, button.symbol);
        b.anchor(button.frame, button.sideX, button.sideY);
        b.anchor(button.pressed, button.sideX, button.sideY);
    }
    // The next-event button's symbol is its overlay, drawn centred on it
    // (308, pressed 310); while a new alert's timer runs it blinks to frame
    // 336, an amber light.
    {
        const int glow = side - 2 * b.px(6);
        for (int frame : {308, 310, 336})
            b.clear(frame);
        b.label(308, ">", 0, 0);
        b.label(310, ">", 0, 0);
        b.fill(336, -glow / 2, -glow / 2, glow, glow, AlertGlow);
        b.label(336, "!", 0, 0);
    }
    // The replay's playback bar at the bottom middle: the progress track
    // (frame 243, its first frame-module the bar the time is drawn in), and
    // under it pause, play, 2x and 4x (frames 244 + i, pressed 249 + i) with
    // their symbols as overlays drawn centred on them (254 + i, 259 + i).
    {
        const int barSide = b.px(44), barGap = b.px(8), barW = b.px(320), barH = b.px(16);
        const int rowW = 4 * barSide + 3 * barGap, rowY = -barGap - barSide;
        b.clear(243);
        b.fill(243, -barW / 2, rowY - barGap - barH, barW, barH, PanelEdge);
        b.anchor(243, 0, 1);
        const char* const symbols[] = {"II", ">", "2x", "4x"};
        for (int i = 0; i < 4; ++i) {
            for (int frame : {244 + i, 249 + i, 254 + i, 259 + i})
                b.clear(frame);
            b.button(244 + i, 249 + i, -rowW / 2 + i * (barSide + barGap), rowY, barSide, barSide, "");
            b.anchor(244 + i, 0, 1);
            b.anchor(249 + i, 0, 1);
            b.label(254 + i, symbols[i], 0, 0);
            b.label(259 + i, symbols[i], 0, 0);
        }
    }
    // The zoom slider along the bottom, right of the follow button: its bar
    // (319, pressed 320) above the slider's point at the screen's bottom
    // left, the knob (321, pressed 322) round its point on the track.
    {
        const int left = 2 * gap + side, barW = b.px(300), barH = b.px(36), knob = b.px(32);
        for (int f : {319, 320, 321, 322})
            b.clear(f);
        for (int f : {319, 320}) {
            b.fill(f, left, -barH / 2 - b.px(4), barW, b.px(8), PanelEdge);
            b.fill(f, left + b.px(16), -barH / 2 - b.px(2), barW - b.px(32), b.px(4),
                   f == 320 ? BarLastSegment : BarSegment);
            b.fill(f, left, -barH, barW, barH, Invisible);
        }
        b.button(321, 322, -knob / 2, -knob / 2, knob, knob, "");
    }
    addTouchPanels(b, side, gap);
    addCommandPanelFrames(b);
    addCommandIcons(b);
    addStatisticsFrames(b);
    addPortraitFrames(b);
    // Animation a shows frame a + 1, as in the grid; those that would show
    // a touch panel's button show frame 1, and the group panel's opening
    // and closing (16, 17) its open backdrop.
    std::vector<int> animationFrames;
    for (int a = 0; a < SHEET_ANIMATIONS; ++a)
        animationFrames.push_back(a == 16 || a == 17 ? 11 : a + 1 >= 3 && a + 1 <= 22 ? 1 : a + 1);
    SSpriteSheet sheet = b.take(animationFrames);
    // The level message's text box: an invisible module where the box
    // stands, at frame module 311 counted from frame 0's first.
    const SDialogPlaces places = dialogPlaces(size);
    const uint16_t textModule = uint16_t(sheet.modules.size());
    sheet.modules.push_back({MenuSheetFill, 0, Invisible, 0, 0, int16_t(places.textW), int16_t(places.textH)});
    placeFModuleAt(sheet, size_t(sheet.frames.front().firstFModule) + size_t(InterfaceTextBoxFModule),
                   {textModule, 0, int16_t(places.textX), int16_t(places.textY)});
    return sheet;
}

SSpriteSheet dialogSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size) {
    CMenuSheetBuilder b(label, size);
    const SDialogPlaces p = dialogPlaces(size);
    // The three portrait kinds' frames: 2k the box half open (a band across
    // its middle), 2k + 1 the box open, its edge in the kind's colour, with
    // the speaker name's marker as its last frame-module (the game moves
    // the name left by 15 on 1024-wide screens, by 300 and up by 140 on
    // 800- and 854-wide ones).
    const uint32_t kindEdge[3] = {0xFF5F9AD3, 0xFFD3A25F, 0xFF9AD35F};
    int markerX = p.nameX, markerY = p.nameY;
    if (size.width == 800 || size.width == 854) {
        markerX += 300;
        markerY += 140;
    } else if (size.width == 1024) {
        markerX += 15;
    }
    for (int k = 0; k < 3; ++k) {
        const int band = p.panelH / 3, edge = b.px(3);
        b.fill(2 * k, p.panelX, p.panelY + band, p.panelW, band, kindEdge[k]);
        b.fill(2 * k + 1, p.panelX, p.panelY, p.panelW, p.panelH, kindEdge[k]);
        b.fill(2 * k + 1, p.panelX + edge, p.panelY + edge, p.panelW - 2 * edge, p.panelH - 2 * edge, 0xF0182838);
        b.fill(2 * k + 1, p.textX, p.textY, p.textW + DialogTextBoxExtraWidth, p.textH, 0xF0223448);
        b.marker(2 * k + 1, markerX, markerY);
    }
    SSpriteSheet sheet = b.take({0});
    // Animations 0, 2 and 4 open the box of their kind (half, then open),
    // 1, 3 and 5 close it (open, then half).
    sheet.anims.clear();
    sheet.aframes.clear();
    const uint8_t ticks = 3;
    for (int k = 0; k < 3; ++k)
        for (const bool opening : {true, false}) {
            sheet.anims.push_back({2, uint16_t(sheet.aframes.size())});
            const int first = opening ? 2 * k : 2 * k + 1, second = opening ? 2 * k + 1 : 2 * k;
            sheet.aframes.push_back({uint16_t(first), ticks, 0, 0, 0});
            sheet.aframes.push_back({uint16_t(second), ticks, 0, 0, 0});
        }
    return sheet;
}

SSpriteSheet unitIconSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size, const std::string& race) {
    CMenuSheetBuilder b(label, size);
    // Around their centre: the icon, its unavailable look, the small icon
    // of the queue and the lists, then three research levels.
    const int side = b.px(96), small = b.px(48);
    b.button(0, 0, -side / 2, -side / 2, side, side, race);
    b.fill(1, -side / 2, -side / 2, side, side, PanelEdge);
    b.label(1, race, 0, 0);
    b.button(2, 2, -small / 2, -small / 2, small, small, race);
    for (int level = 0; level < 3; ++level)
        b.button(3 + level, 3 + level, -side / 2, -side / 2, side, side, race + std::to_string(level + 1));
    return b.take({0});
}

SSpriteSheet achievementIconSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size, int id,
                                  bool unlocked) {
    static const uint32_t Hues[6] = {0xFFD4A017, 0xFF3FA0E0, 0xFF4FC060, 0xFFE0603F, 0xFFB060D0, 0xFF40C8C0};
    const uint32_t Grey = 0xFF5A5A5A, LampOn = 0xFFFFF4C0, LampOff = 0xFF202020;
    CMenuSheetBuilder b(label, size);
    const int side = b.px(120), edge = b.px(4), lamp = b.px(14), gap = b.px(4);
    b.fill(0, 0, 0, side, side, PanelEdge);
    b.fill(0, edge, edge, side - 2 * edge, side - 2 * edge, unlocked ? Hues[id % 6] : Grey);
    const int row = 3 * lamp + 2 * gap, left = (side - row) / 2;
    for (int bit = 0; bit < 6; ++bit)
        b.fill(0, left + (bit % 3) * (lamp + gap), side / 2 - lamp - gap / 2 + (bit / 3) * (lamp + gap), lamp, lamp,
               (id >> (5 - bit)) & 1 ? (unlocked ? LampOn : Grey + 0x202020) : LampOff);
    return b.take({0});
}

SSpriteSheet loadingSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size) {
    CMenuSheetBuilder b(label, size);
    const int W = b.width(), H = b.height();
    // The bar's frame, its segments, and the half-transparent veil of a
    // skirmish's loading screen (drawn at alpha 128). The bar's frame is
    // twice as tall as the bar, which stands in its lower half: the screen
    // places the level's caption and the texts above the bar by the
    // frame's height, clear of the bar and of the prompt that replaces it.
    const int barW = b.px(480), barH = b.px(24), edge = b.px(2), barTop = b.px(24);
    b.marker(0, 0, 0);
    b.fill(0, 0, barTop, barW, edge, PanelEdge);
    b.fill(0, 0, barTop + barH - edge, barW, edge, PanelEdge);
    b.fill(0, 0, barTop, edge, barH, PanelEdge);
    b.fill(0, barW - edge, barTop, edge, barH, PanelEdge);
    b.fill(1, 0, barTop + edge * 2, b.px(20), barH - edge * 4, BarSegment);
    b.fill(2, 0, barTop + edge * 2, b.px(20), barH - edge * 4, BarLastSegment);
    b.fill(3, 0, 0, W, H, 0xFF000000);
    // The race icons (the three races, then random) around their point.
    const char* const races[] = {"G", "M", "C", "?"};
    for (int r = 0; r < 4; ++r)
        b.button(5 + r, 5 + r, -b.px(20), -b.px(20), b.px(40), b.px(40), races[r]);
    // A player row's background, from the middle of the screen, where its
    // screen draws it, across the team, race and name columns.
    b.panel(13, -W / 2 + b.px(24), 0, W - b.px(48), b.px(44), false);
    return b.take({3});
}

SSpriteSheet flagSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size) {
    CMenuSheetBuilder b(label, size);
    // Frame k is the flag of the k-th country of the leaderboard's table,
    // from its top-left corner: the list draws it at its row's place.
    static const char* const codes[] = {
        "US", "AR", "AU", "AT", "BE", "BW", "BR", "BG", "CF", "CM", "CA", "CL", "CO", "HR", "CZ", "DK", "DO",
        "FI", "FR", "EC", "EG", "SV", "EE", "DE", "GR", "GT", "GN", "HN", "HK", "HU", "IN", "ID", "IE", "IT",
        "CI", "JM", "JP", "JO", "KE", "LV", "LI", "LT", "LU", "MO", "MK", "MG", "MY", "ML", "MT", "MU", "MX",
        "MD", "ME", "NL", "NZ", "NI", "NE", "NO", "PA", "PY", "PE", "PH", "PL", "PT", "PR", "RO", "RU", "AS",
        "SN", "SG", "ZA", "ES", "SI", "SE", "CH", "TW", "TH", "TR", "AE", "GB", "UY", "VG", "VE", "KR", "ZH"};
    static_assert(sizeof(codes) / sizeof(codes[0]) == FLAG_COUNT, "a frame a country");
    for (int k = 1; k <= FLAG_COUNT; ++k)
        b.button(k, k, 0, 0, b.px(FLAG_WIDTH), b.px(FLAG_HEIGHT), codes[k - 1]);
    return b.take({1});
}

} // namespace kvcontent
