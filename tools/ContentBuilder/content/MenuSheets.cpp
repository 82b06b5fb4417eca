// The front end's sheets. Every frame is described from its screen's draw
// point (see the header); sizes scale with the package's height, taking
// the 600 pixels of the 1024 x 600 package as the reference, so each
// package holds the same frames at its own size.
#include "content/MenuSheets.h"

#include "content/CContentBuilder.h"
#include "fontsheet/FontGlyphMaps.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace kvcontent {
namespace {

using kvwriters::SSpriteSheet;

const uint8_t MenuSheetFill = 254, MenuSheetAnchor = 253;

// Colours (0xAARRGGBB).
const uint32_t PanelBody = 0xFF2E4A62, PanelPressed = 0xFF4F7FA6, PanelEdge = 0xFF0B1620;
const uint32_t PanelLight = 0x50FFFFFF, PanelShade = 0x50000000;
const uint32_t ColumnVeil = 0x48000000, ScreenVeil = 0xB0000000, Invisible = 0x00000000;
const uint32_t BarSegment = 0xFF3D9A52, BarLastSegment = 0xFF7CD68E, FooterBand = 0x80203040;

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
    b.button(85, 86, 0, 0, b.px(260), b.px(56), "");
    b.panel(112, 0, 0, W / 2 - b.px(40), b.px(72), true);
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
    return b.take({MENU_EMPTY});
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
        {302, 306, 1, 0, -gap - side, -side * 3 / 2 - gap, side, side, ">"},         // next event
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
    // Animation a shows frame a + 1, as in the grid.
    std::vector<int> animationFrames;
    for (int a = 0; a < SHEET_ANIMATIONS; ++a)
        animationFrames.push_back(a + 1);
    return b.take(animationFrames);
}

SSpriteSheet loadingSheet(const kvwriters::SFontSheet& label, const SMenuSheetSize& size) {
    CMenuSheetBuilder b(label, size);
    const int W = b.width(), H = b.height();
    // The bar's frame, its segments, and the half-transparent veil of a
    // skirmish's loading screen (drawn at alpha 128).
    const int barW = b.px(480), barH = b.px(24), edge = b.px(2);
    b.fill(0, 0, 0, barW, edge, PanelEdge);
    b.fill(0, 0, barH - edge, barW, edge, PanelEdge);
    b.fill(0, 0, 0, edge, barH, PanelEdge);
    b.fill(0, barW - edge, 0, edge, barH, PanelEdge);
    b.fill(1, 0, edge * 2, b.px(20), barH - edge * 4, BarSegment);
    b.fill(2, 0, edge * 2, b.px(20), barH - edge * 4, BarLastSegment);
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

} // namespace kvcontent
