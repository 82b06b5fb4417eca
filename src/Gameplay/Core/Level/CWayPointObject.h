#pragma once

class CMemoryStream;

// A way point: chained through next ids; a base location marks a free
// skirmish start for a team (0 any, 1 and 2 swappable).
class CWayPointObject {
public:
    // Reads the way-point record; false when it runs past the stream's end.
    bool Create(CMemoryStream& stream);
    // Team 1 becomes 2 and 2 becomes 1; other teams stay.
    void ToggleBaseTeam();

    int m_id = 0;
    float m_position[3] = {0.f, 0.f, 0.f};
    int m_next = 0;
    bool m_baseLocation = false;
    int m_team = 0;
};
