#pragma once

#include "Quarn/SceneNodes/CColouredGeometryNode.h"

// A coloured cylinder, or a wedge of one, standing on z = 0: a top cap, a
// bottom cap and a ring of n side quads (sectors) alternating an even and an
// odd colour. Only the first e sectors are built (0 <= e <= n); closed with
// 0 < e < n, the open wedge gets a wall at each end from the axis to the
// rim. Face types as the box's: 1 outside, 2 inside, 3 both.
//
// Vertices: 0 the top centre, 1 .. n the top ring, n + 1 the bottom centre,
// n + 2 .. 2n + 1 the bottom ring, then four corners a sector.
class CCylinderSceneNode final : public CColouredGeometryNode {
public:
    explicit CCylinderSceneNode(int id);

    // Materials and buffers, and the default: radius 50, height 100, 8
    // sectors all built, open; blue caps, magenta and cyan sectors.
    void Init();
    void ChangeHeight(float height);
    void ChangeRadius(float radius);
    void EnableClosed(bool closed);
    void SetTopFaceType(int type);
    void SetBottomFaceType(int type);
    void SetSectorsFaceType(int type);
    // Clamped to 0 .. the sector count.
    void SetNoSectorsEnabled(int count);
    // Reallocates the buffers; lowers the enabled count to it.
    void ChangeNoSectors(int count);
    void ChangeTopColor(const quarn::video::SColor& colour);
    void ChangeBottomColor(const quarn::video::SColor& colour);
    void ChangeEvenFacesColor(const quarn::video::SColor& colour);
    void ChangeOddFacesColor(const quarn::video::SColor& colour);

    void GenerateCylinderVertices();
    void GenerateCylinderIndices();
    void UpdateVertexBuffer();

    // The selector as the box's.
    void render(void* renderData) override;
    boost::intrusive_ptr<quarn::video::CMaterial> getMaterial(quarn::u32 index) const override;
    quarn::u32 getMaterialCount() { return 2; }
    quarn::scene::E_SCENE_NODE_TYPE getType() const override;

    int GetSectorCount() const { return m_sectors; }
    int GetEnabledSectorCount() const { return m_enabled; }
    int GetVertexCount() const { return m_vertexCount; }
    quarn::u32 GetIndexCapacity(E_LIST list) const { return m_indexCapacity[list]; }

private:
    void rebuildAll();
    const quarn::video::SColor& sectorColour(int k) const { return (k & 1) ? m_oddColour : m_evenColour; }

    quarn::video::SColor m_topColour, m_bottomColour, m_evenColour, m_oddColour;
    int m_topType, m_bottomType, m_sectorsType;
    bool m_closed;
    float m_radius, m_height;
    int m_sectors;
    int m_enabled;
    int m_vertexCount;
    // Set after construction and a new sector count: the next rebuild sizes
    // the buffers anew.
    bool m_reallocateVertices, m_reallocateIndices;
};
