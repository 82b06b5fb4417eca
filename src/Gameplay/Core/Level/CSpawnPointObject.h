#pragma once

#include "Gameplay/Core/Components/CComponentTemplate.h"

#include <memory>

class CMemoryStream;

// A player start: the base record (id, position, facing in degrees, scale,
// visible), the level-start byte and one byte nothing reads.
class CSpawnPointObject {
public:
    // False when the record runs past the stream's end.
    bool Create(CMemoryStream& stream);

    int GetId() const;
    bool IsLevelStartPoint() const { return m_levelStart; }
    // Index 0..2 of the base record's position and rotation.
    float GetPosition(int axis) const;
    float GetRotation(int axis) const;

private:
    std::unique_ptr<CComponentTemplate> m_base;
    bool m_levelStart = false;
    bool m_spare = false;
};
