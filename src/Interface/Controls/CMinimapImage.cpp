/*
 * Converts world positions and tiles to minimap pixels, paints fog and entity dots into a CPU
 * pixel buffer, and keeps the slide and ping-hold state between updates. The paint calls overwrite
 * and do not blend, so the order of the calls decides what ends up on top. The slide moves a fixed
 * step per Update call, while the ping clock adds up the milliseconds it is given.
 */
#include "Interface/Controls/CMinimapImage.h"

#include "Gameplay/Core/Terrain/Grid/TierSystem.h"

#include <algorithm>

using quarn::core::vector2df;
using quarn::core::vector2di;

// --- Layout.

vector2di SMinimapLayout::WorldToPixel(float x, float y) const {
    // With umin -100, umax 0 and a width of 200, y = 0 lands on the right edge (200) and y = 100
    // on the left (0). The two bounds must differ, as their span is the divisor.
    const float px = (-y - umin) / (umax - umin) * float(width);
    const float py = (1.f - (x - vmin) / (vmax - vmin)) * float(height);
    return vector2di(x0 + int(px), y0 + int(py));
}

vector2df SMinimapLayout::PixelToWorld(int px, int py) const {
    const float x = vmin + (1.f - float(py - y0) / float(height)) * (vmax - vmin);
    const float y = -(umin + float(px - x0) / float(width) * (umax - umin));
    return vector2df(x, y);
}

vector2di SMinimapLayout::TileToPixel(int tx, int ty) const {
    // Example: shifts 8 and 7, a 256 x 128 map with an equal second size, a 256-pixel square. Tile
    // (56, 28) gives u = 200 and v = 100; dx is 100 plus the centring margin 128 * 256 / 512 = 64,
    // so 164, and dy is 200.
    const double u = double((1 << shiftX) + ((mapWidth - mapWidth2) >> 1) - tx);
    const double v = double((1 << shiftY) + ((mapHeight - mapHeight2) >> 1) - ty);
    const double w = double(width), h = double(height);
    int dx = 0, dy = 0;
    if (mapWidth > mapHeight) {
        const double lw = double(mapWidth);
        dx = int(double(int(v * h / lw)) + double(mapWidth - mapHeight) * h / (2.0 * lw));
        dy = int(u * w / lw);
    } else {
        const double lh = double(mapHeight);
        dx = int(v * h / lh);
        dy = int(double(int(u * w / lh)) + double(mapHeight - mapWidth) * w / (2.0 * lh));
    }
    return vector2di(x0 + dx, y0 + dy);
}

// --- Image.

const SMinimapColor CMinimapImage::colorFriend = {0, 255, 0, 255};
const SMinimapColor CMinimapImage::colorAlly = {0, 0, 255, 255};
const SMinimapColor CMinimapImage::colorEnemy = {255, 0, 0, 255};
const SMinimapColor CMinimapImage::colorResource = {255, 175, 255, 255};
const SMinimapColor CMinimapImage::colorNeutral = {175, 175, 175, 255};

CMinimapImage::CMinimapImage() {
    SetVisibilityAlpha(0, 100);
    SetVisibilityAlpha(1, 255);
}

uint32_t CMinimapImage::PackColor(const SMinimapColor& color) {
    // Bytes in memory: red, green, blue, alpha (the upload's RGBA order).
    return uint32_t(color.r) | uint32_t(color.g) << 8 | uint32_t(color.b) << 16 | uint32_t(color.a) << 24;
}

void CMinimapImage::Resize(int width, int height) {
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    m_pixels.assign(size_t(m_width) * size_t(m_height), 0u);
}

void CMinimapImage::SetVisibilityAlpha(int set, int alpha) {
    // Clamped before the cast, since 256 would wrap to 0 and make the fog transparent.
    m_fog[set & 1] = SMinimapColor{0, 0, 0, uint8_t(std::min(255, std::max(0, alpha)))};
}

void CMinimapImage::Clear() { std::fill(m_pixels.begin(), m_pixels.end(), 0u); }

void CMinimapImage::fillCell(int column, int row, int size, uint32_t pixel) {
    // Grid columns run up the minimap from its bottom, rows leftwards from its right edge.
    const int xa = std::max(0, m_width - row - size), xb = std::min(m_width, m_width - row);
    const int ya = std::max(0, m_height - column - size), yb = std::min(m_height, m_height - column);
    for (int y = ya; y < yb; ++y)
        std::fill(m_pixels.begin() + ptrdiff_t(y) * m_width + xa, m_pixels.begin() + ptrdiff_t(y) * m_width + xb,
                  pixel);
}

void CMinimapImage::FillFog(const TierSystem& mask, int set) {
    const uint32_t pixel = PackColor(FogColor(set));
    const bool explored = (set & 1) == 0;
    const uint16_t root = mask.Root();
    for (int q = 0; q < 16; ++q) {
        // Block 6 starts at column 128, row 64; its sub-block 9 at column 144, row 96; that one's
        // cell 3 at column 156, row 96. A set bit fills the whole block and skips the levels below
        // it.
        const int qc = (q % 4) * 64, qr = (q / 4) * 64;
        if (root & (1u << q)) {
            fillCell(qc, qr, 64, pixel);
            continue;
        }
        const uint16_t l1 = mask.Level1(q);
        for (int s = 0; s < 16; ++s) {
            const int sc = qc + (s % 4) * 16, sr = qr + (s / 4) * 16;
            if (l1 & (1u << s)) {
                fillCell(sc, sr, 16, pixel);
                continue;
            }
            const uint16_t l2 = mask.Level2(q, s);
            for (int v = 0; v < 16; ++v) {
                // Set 1 leaves a partly set 4 x 4 cell unpainted, so the border of the unexplored
                // area is not blacked out beyond its full cells.
                if ((l2 & (1u << v)) || (explored && mask.Level3(q, s, v) != 0))
                    fillCell(sc + (v % 4) * 4, sr + (v / 4) * 4, 4, pixel);
            }
        }
    }
}

void CMinimapImage::Dot(int px, int py, int half, const SMinimapColor& color) {
    const uint32_t pixel = PackColor(color);
    // The far edges are exclusive: half 3 around 10 covers 7 to 12, six pixels.
    const int xa = std::max(0, px - half), xb = std::min(m_width, px + half);
    const int ya = std::max(0, py - half), yb = std::min(m_height, py + half);
    for (int y = ya; y < yb; ++y)
        for (int x = xa; x < xb; ++x)
            m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = pixel;
}

bool CMinimapImage::DotColorOf(const SMinimapEntity& entity, SMinimapColor& color) {
    if (entity.kind == SMinimapEntity::KIND_RESOURCE) {
        color = colorResource;
        return true;
    }
    if (entity.kind != SMinimapEntity::KIND_UNIT)
        return false;
    // Stealth is lifted only by ownerAlliesLocal, whatever the owner field says. A frozen entity
    // passes without being seen, but still has to lie in the playable area.
    const bool seen = entity.visible && (!entity.stealth || entity.ownerAlliesLocal);
    if (!seen && !entity.frozen)
        return false;
    if (!entity.inPlayableArea)
        return false;
    switch (entity.owner) {
    case SMinimapEntity::OWNER_LOCAL:
        color = colorFriend;
        break;
    case SMinimapEntity::OWNER_ENEMY:
        color = colorEnemy;
        break;
    default:
        color = entity.ownerAlliesLocal ? colorAlly : colorNeutral;
        break;
    }
    return true;
}

int CMinimapImage::DotHalfSize(float radius, float scale, bool largeScreen) {
    // A radius of 100 at scale 1 gives 1.5, cut to 1, which a large screen raises to 2.
    return std::max(largeScreen ? 2 : 1, int(radius * scale * 3.f * 0.005f));
}

// --- Slide.

void CMinimapSlide::Toggle() {
    if (!m_toggleEnabled)
        return;
    m_hidden = !m_hidden;
    m_speed = m_hidden ? -0.1f : 0.1f;
    m_toggleEnabled = false;
}

void CMinimapSlide::Update() {
    if (m_speed == 0.f)
        return;
    // The step comes before the end tests: a run that starts at exactly 0 or 1 has to leave that
    // end first, or it would count as finished at once.
    m_slide += m_speed;
    // Within a float step of the end: ten steps of 0.1 do not add up exactly.
    if (m_slide <= 0.0001f) {
        m_slide = 0.f;
        m_speed = 0.f;
        m_toggleEnabled = true;
    } else if (m_slide >= 0.9999f) {
        m_slide = 1.f;
        m_speed = 0.f;
        m_toggleEnabled = true;
    }
}

// --- Ping clock.

bool CMinimapPingClock::Update(bool allowed, bool held, int dx, int dy, int frameMs) {
    if (!allowed)
        return false;
    if (!held || dx > MAX_DRIFT || dx < -MAX_DRIFT || dy > MAX_DRIFT || dy < -MAX_DRIFT) {
        m_holdTime = 0;
        return false;
    }
    m_holdTime += frameMs;
    // Strictly more than HOLD_MS: at 100 ms a frame the tenth update reaches 1000 and waits, the
    // eleventh pings. The reset below makes a finger that stays down wait as long again.
    if (m_holdTime <= HOLD_MS)
        return false;
    m_holdTime = 0;
    return true;
}
