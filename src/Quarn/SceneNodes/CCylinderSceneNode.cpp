/*
 * Builds a cylinder, or a wedge of one, from its radius, height, sector count and colours. With n
 * sectors the vertices are the top centre 0, the top ring from 1, the bottom centre n + 1, the
 * bottom ring from n + 2, and four corners per sector from 2n + 2, kept apart so that sides have
 * their own colours. Height and radius rewrite vertices, face types and the enabled count rewrite
 * indices, and colours rewrite both, as opacity picks the index list. Storage is replaced only
 * when a reallocate flag is set.
 */
#include "Quarn/SceneNodes/CCylinderSceneNode.h"

#include "Application/Log/CGameLog.h"

#include "quarn/scene/ESceneNodeTypes.h"
#include "quarn/video/driver/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace quarn;

namespace {
// Gives 10922 sectors, hence 65534 vertices, the highest index being 65533.
const int kMaxSectors = (65536 - 2) / 6;
} // namespace

CCylinderSceneNode::CCylinderSceneNode(int id)
    : CColouredGeometryNode(id), m_topType(0), m_bottomType(0), m_sectorsType(0), m_closed(false), m_radius(0),
      m_height(0), m_sectors(0), m_enabled(0), m_vertexCount(0), m_reallocateVertices(true), m_reallocateIndices(true) {}

void CCylinderSceneNode::Init() {
    // No index storage yet: the rebuild below allocates it from the sector count, 192 indices a
    // list for 8 sectors.
    createResources(0);
    setAutomaticCulling(2);
    m_radius = 50;
    m_height = 100;
    m_sectors = 8;
    m_enabled = 8;
    m_closed = false;
    m_topType = m_bottomType = m_sectorsType = 1;
    m_topColour = m_bottomColour = video::SColor(0, 0, 255, 255);
    m_evenColour = video::SColor(255, 0, 255, 255);
    m_oddColour = video::SColor(0, 255, 255, 255);
    // createResources has set the capacities to 0, so without these flags a second Init would
    // leave the writers no room.
    m_reallocateVertices = m_reallocateIndices = true;
    rebuildAll();
}

void CCylinderSceneNode::rebuildAll() {
    GenerateCylinderVertices();
    GenerateCylinderIndices();
    UpdateVertexBuffer();
}

void CCylinderSceneNode::ChangeHeight(float height) {
    m_height = height;
    GenerateCylinderVertices();
    UpdateVertexBuffer();
}

void CCylinderSceneNode::ChangeRadius(float radius) {
    m_radius = radius;
    GenerateCylinderVertices();
    UpdateVertexBuffer();
}

void CCylinderSceneNode::EnableClosed(bool closed) {
    m_closed = closed;
    GenerateCylinderIndices();
    UpdateVertexBuffer();
}

void CCylinderSceneNode::SetTopFaceType(int type) {
    m_topType = type;
    GenerateCylinderIndices();
    UpdateVertexBuffer();
}

void CCylinderSceneNode::SetBottomFaceType(int type) {
    m_bottomType = type;
    GenerateCylinderIndices();
    UpdateVertexBuffer();
}

void CCylinderSceneNode::SetSectorsFaceType(int type) {
    m_sectorsType = type;
    GenerateCylinderIndices();
    UpdateVertexBuffer();
}

void CCylinderSceneNode::SetNoSectorsEnabled(int count) {
    // With 8 sectors, 12 becomes 8 and -1 becomes 0.
    m_enabled = std::max(0, std::min(count, m_sectors));
    GenerateCylinderIndices();
    UpdateVertexBuffer();
}

void CCylinderSceneNode::ChangeNoSectors(int count) {
    // The record's count is outside data; 16-bit indices reach 6n + 2
    // vertices only up to this many sectors.
    if (count > kMaxSectors) {
        CGameLog::warning("Cylinder of %d sectors cut to %d", count, kMaxSectors);
        count = kMaxSectors;
    }
    m_sectors = count;
    // The enabled count shrinks with the sectors but does not grow again: going from 8 to 4 and
    // back to 8 leaves 4 enabled.
    if (m_sectors < m_enabled)
        m_enabled = std::max(0, m_sectors);
    // Both buffer sizes follow from the sector count; with the old sizes the writers would drop
    // whatever lies beyond them.
    m_reallocateVertices = m_reallocateIndices = true;
    rebuildAll();
}

// Indices are rebuilt too, since a new alpha can move the top's triangles to the other list.
void CCylinderSceneNode::ChangeTopColor(const video::SColor& colour) {
    m_topColour = colour;
    rebuildAll();
}

void CCylinderSceneNode::ChangeBottomColor(const video::SColor& colour) {
    m_bottomColour = colour;
    rebuildAll();
}

void CCylinderSceneNode::ChangeEvenFacesColor(const video::SColor& colour) {
    m_evenColour = colour;
    rebuildAll();
}

void CCylinderSceneNode::ChangeOddFacesColor(const video::SColor& colour) {
    m_oddColour = colour;
    rebuildAll();
}

void CCylinderSceneNode::GenerateCylinderVertices() {
    const int n = m_sectors;
    m_vertexCount = 6 * n + 2;
    // The flag stays set on this path, so the next positive sector count still allocates.
    if (n <= 0) {
        m_vertexCount = std::max(0, m_vertexCount);
        return;
    }
    if (m_reallocateVertices) {
        allocateVertices(u32(m_vertexCount));
        m_reallocateVertices = false;
    }
    // Ring positions; the angle in single precision, its sine and cosine in
    // double, so every peer builds the same rim.
    std::vector<float> ringX(static_cast<size_t>(n)), ringY(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // For 8 sectors, i = 1 is 45 degrees, and a radius of 50 puts x and y at about 35.36.
        const float degrees = float(i) * 360.0f / float(n);
        const double radians = double(degrees) * 0.017453292519943295;
        ringX[size_t(i)] = float(double(m_radius) * std::cos(radians));
        ringY[size_t(i)] = float(double(m_radius) * std::sin(radians));
    }
    // Constructed after the allocation, which replaces the data this writer maps.
    CVertexWriter vertices(*this);
    vertices.set(0, 0, 0, m_height, m_topColour);
    vertices.set(u32(n + 1), 0, 0, 0, m_bottomColour);
    for (int i = 0; i < n; ++i) {
        vertices.set(u32(1 + i), ringX[size_t(i)], ringY[size_t(i)], m_height, m_topColour);
        vertices.set(u32(n + 2 + i), ringX[size_t(i)], ringY[size_t(i)], 0, m_bottomColour);
    }
    for (int k = 0; k < n; ++k) {
        // Wraps to 0 so that the last sector meets the first.
        const int next = (k + 1) % n;
        // With 8 sectors the corners start at 18, and sector 7 takes 46 to 49, the last of 50.
        // Their order is top and top next, then bottom next and bottom.
        const u32 b = u32(2 * n + 2 + 4 * k);
        const video::SColor& colour = sectorColour(k);
        vertices.set(b, ringX[size_t(k)], ringY[size_t(k)], m_height, colour);
        vertices.set(b + 1, ringX[size_t(next)], ringY[size_t(next)], m_height, colour);
        vertices.set(b + 2, ringX[size_t(next)], ringY[size_t(next)], 0, colour);
        vertices.set(b + 3, ringX[size_t(k)], ringY[size_t(k)], 0, colour);
    }
}

void CCylinderSceneNode::GenerateCylinderIndices() {
    const int n = m_sectors;
    const int e = m_enabled;
    // Walls to the axis are needed only where sectors are missing: 3 of 8 enabled gives a wedge, 0
    // or 8 does not.
    const bool closedWedge = m_closed && e > 0 && e < n;
    if (n <= 0) {
        // Reset by hand, because the writer that would empty the lists is not constructed on this
        // path.
        m_indexCount[OPAQUE_LIST] = m_indexCount[TRANSLUCENT_LIST] = 0;
        return;
    }
    if (m_reallocateIndices) {
        // A sector emits at most 24 indices: 6 for the top, 6 for the bottom and 12 for the side,
        // with both windings. The wedge walls add up to 24, but then at least one sector is off
        // and leaves that room. Each list gets the full size, as the colours may send everything
        // to one.
        allocateIndices(OPAQUE_LIST, u32(24 * n));
        allocateIndices(TRANSLUCENT_LIST, u32(24 * n));
        m_reallocateIndices = false;
    }
    const auto listFor = [](bool opaque) { return opaque ? OPAQUE_LIST : TRANSLUCENT_LIST; };
    const auto reverse = [](int type) { return type == 2 || type == 3; };
    const auto forward = [](int type) { return type == 1 || type == 3; };
    CIndexWriter indices(*this);

    if (m_topType > 0) {
        const E_LIST list = listFor(isOpaque(m_topColour));
        for (int k = 0; k < e; ++k) {
            // Ring vertex k is index k + 1; the last sector wraps to index 1.
            const u16 cur = u16(k + 1), next = u16(k == n - 1 ? 1 : k + 2);
            if (reverse(m_topType))
                indices.append(list, 0, next, cur);
            if (forward(m_topType))
                indices.append(list, 0, cur, next);
        }
    }
    if (m_bottomType > 0) {
        const E_LIST list = listFor(isOpaque(m_bottomColour));
        const u16 c = u16(n + 1);
        for (int k = 0; k < e; ++k) {
            const u16 cur = u16(n + 2 + k), next = u16(k == n - 1 ? n + 2 : n + 3 + k);
            if (reverse(m_bottomType))
                indices.append(list, c, cur, next);
            // Swapped against the top, so that the forward winding is counter-clockwise seen from
            // below.
            if (forward(m_bottomType))
                indices.append(list, c, next, cur);
        }
    }
    const int t = m_sectorsType;
    for (int k = 0; k < e; ++k) {
        const u16 b = u16(2 * n + 2 + 4 * k);
        const E_LIST list = listFor(isOpaque(sectorColour(k)));
        if (reverse(t))
            indices.append(list, b, u16(b + 1), u16(b + 2));
        if (forward(t))
            indices.append(list, b, u16(b + 2), u16(b + 1));
        if (reverse(t))
            indices.append(list, u16(b + 2), u16(b + 3), b);
        if (forward(t))
            indices.append(list, u16(b + 2), b, u16(b + 3));
    }
    if (!closedWedge)
        return;
    const u16 bottomCentre = u16(n + 1);
    // The walls reuse the vertices of both centres and a side, so one translucent colour among
    // them makes the wall translucent.
    const bool capsOpaque = isOpaque(m_topColour) && isOpaque(m_bottomColour);
    {
        // The far edge of the last enabled sector. With 3 of 8 enabled, l is 26 and the wall joins
        // 27 and 28 to the centres 0 and 9.
        const u16 l = u16(2 * n + 2 + 4 * (e - 1));
        const E_LIST list = listFor(capsOpaque && isOpaque(sectorColour(e - 1)));
        if (reverse(t))
            indices.append(list, u16(l + 1), 0, u16(l + 2));
        if (forward(t))
            indices.append(list, u16(l + 1), u16(l + 2), 0);
        if (reverse(t))
            indices.append(list, 0, bottomCentre, u16(l + 2));
        if (forward(t))
            indices.append(list, 0, u16(l + 2), bottomCentre);
    }
    {
        // The near edge of sector 0: with 8 sectors, corners 18 and 21 joined to the same centres.
        const u16 s = u16(2 * n + 2);
        const E_LIST list = listFor(capsOpaque && isOpaque(m_evenColour));
        if (reverse(t))
            indices.append(list, s, u16(s + 3), 0);
        if (forward(t))
            indices.append(list, s, 0, u16(s + 3));
        if (reverse(t))
            indices.append(list, 0, u16(s + 3), bottomCentre);
        if (forward(t))
            indices.append(list, 0, bottomCentre, u16(s + 3));
    }
}

void CCylinderSceneNode::UpdateVertexBuffer() {
    // Spans the full cylinder even when only some sectors are enabled.
    setBoundingBox(core::aabbox3df(core::vector3df(-m_radius, -m_radius, 0), core::vector3df(m_radius, m_radius, m_height)));
}

void CCylinderSceneNode::render(void* renderData) {
    video::IVideoDriver* video = driver();
    if (!setWorldTransform(video))
        return;
    // The pointer carries a number, not an address: 0 draws both lists, 1 the opaque and 2 the
    // translucent one. Opaque goes first, so that the blended triangles mix with it.
    const uintptr_t selector = reinterpret_cast<uintptr_t>(renderData);
    const u32 vertexEnd = u32(std::max(0, m_vertexCount));
    if ((selector == 0 || selector == 1) && m_indexCount[OPAQUE_LIST] > 0)
        drawList(video, OPAQUE_LIST, getMaterial(0), vertexEnd);
    if ((selector == 0 || selector == 2) && m_indexCount[TRANSLUCENT_LIST] > 0)
        drawList(video, TRANSLUCENT_LIST, getMaterial(1), vertexEnd);
}

boost::intrusive_ptr<video::CMaterial> CCylinderSceneNode::getMaterial(u32 index) const {
    return m_materials[index == 0 ? OPAQUE_LIST : TRANSLUCENT_LIST];
}

// AsBody relies on this code for its cast.
scene::E_SCENE_NODE_TYPE CCylinderSceneNode::getType() const {
    return static_cast<scene::E_SCENE_NODE_TYPE>(CYLINDER_TYPE);
}
