#pragma once

#include <string>

class CMemoryStream;

// A point of a camera path: the segment that starts here lasts duration
// and moves the camera value towards the next point's; target (-1 none) is
// the camera way point looked at.
class CCameraWayPointObject {
public:
    // Reads the camera-way-point record; false when it runs past the end.
    bool Create(CMemoryStream& stream);

    int m_id = 0;
    float m_position[3] = {0.f, 0.f, 0.f};
    int m_next = 0;
    int m_target = -1;
    std::string m_name;
    int m_duration = 0;
    int m_cameraValue = 0;
};
