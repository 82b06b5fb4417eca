#pragma once

#include "quarn/core/quarnTypes.h"
#include "quarn/core/vector2d.h"

#include <cstdint>
#include <vector>

class TierSystem;

// Where the minimap lies and how the level maps onto it: the screen
// rectangle (x0, y0, W, H), the terrain's world bounds (umin, vmin, umax,
// vmax), the level's map size in tiles (Lw, Lh), its second size pair
// (Mw, Mh) and the terrain's tile shifts. The world's x runs up the
// minimap and its y to the left; the longer map side fills the minimap and
// the shorter one is centred.
struct SMinimapLayout {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    float umin = 0.f, vmin = 0.f, umax = 1.f, vmax = 1.f;
    int mapWidth = 1, mapHeight = 1;
    int mapWidth2 = 1, mapHeight2 = 1;
    int shiftX = 0, shiftY = 0;

    quarn::core::vector2di WorldToPixel(float x, float y) const;
    quarn::core::vector2df PixelToWorld(int px, int py) const;
    // The screen pixel of a tile.
    quarn::core::vector2di TileToPixel(int tx, int ty) const;
};

// Colours as bytes red, green, blue, alpha.
struct SMinimapColor {
    uint8_t r, g, b, a;
};

// What the minimap knows of one entity for its dot.
struct SMinimapEntity {
    enum E_KIND { KIND_UNIT, KIND_RESOURCE, KIND_OBJECTIVE, KIND_PROP };
    enum E_OWNER { OWNER_LOCAL, OWNER_ENEMY, OWNER_ALLY, OWNER_NEUTRAL };
    E_KIND kind = KIND_UNIT;
    E_OWNER owner = OWNER_NEUTRAL;
    // The level sees it through the fog.
    bool visible = false;
    bool stealth = false;
    // Its owner counts the local player as an ally.
    bool ownerAlliesLocal = false;
    // Remembered in the fog.
    bool frozen = false;
    bool inPlayableArea = true;
};

// The minimap's picture of a frame on the CPU: a W x H buffer of 32-bit
// pixels that is uploaded as it stands. The pixels are stored in the byte
// order of the upload (red, green, blue, alpha), which every GL ES 2
// driver takes; PackColor is the one place that order is written. The
// frame: Clear, the two fog masks, then the dots. Main thread.
class CMinimapImage {
public:
    static const SMinimapColor colorFriend, colorAlly, colorEnemy, colorResource, colorNeutral;

    // The fog colours: set 0 explored but unseen, set 1 unexplored.
    CMinimapImage();

    void Resize(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const uint32_t* Pixels() const { return m_pixels.data(); }
    uint32_t PixelAt(int x, int y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }
    static uint32_t PackColor(const SMinimapColor& color);

    // Black with that alpha for every colour of the set (0 or 1).
    void SetVisibilityAlpha(int set, int alpha);
    const SMinimapColor& FogColor(int set) const { return m_fog[set & 1]; }

    // All pixels transparent.
    void Clear();
    // The fog mask of the minimap's 256 x 256 cells: every full block of the
    // three upper levels in its set's colour; explored-but-unseen (set 0)
    // also fills a 4-pixel cell any of whose pixels is set.
    void FillFog(const TierSystem& mask, int set);
    // A square dot of half-size half around the pixel (relative to the
    // minimap's top-left corner), clipped to the minimap.
    void Dot(int px, int py, int half, const SMinimapColor& color);

    // The dot colour of an entity, or false when the local player may not
    // see it on the minimap.
    static bool DotColorOf(const SMinimapEntity& entity, SMinimapColor& color);
    // The dot's half-size: the larger of the screen's minimum (2 on large
    // screens, else 1) and the radius scaled to the minimap.
    static int DotHalfSize(float radius, float scale, bool largeScreen);

private:
    void fillCell(int column, int row, int size, uint32_t pixel);

    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
    SMinimapColor m_fog[2];
};

// The slide of the minimap out of the screen and back: ten updates each
// way; the toggle is disabled while the slide runs.
class CMinimapSlide {
public:
    // The toggle was pressed: starts the slide the other way.
    void Toggle();
    // One update of a running slide.
    void Update();
    float Slide() const { return m_slide; }
    float Speed() const { return m_speed; }
    bool IsHidden() const { return m_hidden; }
    bool IsToggleEnabled() const { return m_toggleEnabled; }
    // Fully slid out: the minimap's touch area is empty.
    bool IsOut() const { return m_slide <= 0.f && m_speed == 0.f; }

private:
    float m_slide = 1.f;
    float m_speed = 0.f;
    bool m_hidden = false;
    bool m_toggleEnabled = true;
};

// The multiplayer ping gesture: a finger held still (within 15 pixels of
// where it came down) on the minimap for more than a second pings, in
// games of more than two players.
class CMinimapPingClock {
public:
    enum { HOLD_MS = 1000, MAX_DRIFT = 15 };
    static bool PingsAllowed(bool multiplayer, int occupiedSlots) { return multiplayer && occupiedSlots > 2; }

    // True in the update that sends a ping.
    bool Update(bool allowed, bool held, int dx, int dy, int frameMs);
    int HoldTime() const { return m_holdTime; }

private:
    int m_holdTime = 0;
};
