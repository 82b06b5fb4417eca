#pragma once

#include "Gameplay/Core/Level/CCameraWayPointObject.h"
#include "Gameplay/Core/Level/CSpawnPointObject.h"
#include "Gameplay/Core/Level/CWayPointObject.h"

#include <memory>
#include <vector>

class RTSStream;

// The level's markers in file order, found by id (the first of equal ids).
class CLevelMarkers {
public:
    void AddSpawnPoint(std::unique_ptr<CSpawnPointObject> point);
    void AddWayPoint(std::unique_ptr<CWayPointObject> point) { m_wayPoints.push_back(std::move(point)); }
    void AddCameraWayPoint(std::unique_ptr<CCameraWayPointObject> point) {
        m_cameraWayPoints.push_back(std::move(point));
    }
    void Clear();

    const CSpawnPointObject* FindSpawnPoint(int id) const;
    CWayPointObject* GetWayPoint(int id) const;
    CCameraWayPointObject* GetCameraWayPoint(int id) const;
    // The id of the last spawn point flagged as the level start; 0 for none.
    int GetStartSpawnPointId() const { return m_startSpawnPointId; }

    // Saved references to way points are their ids, 0 for none; a read id
    // that no marker has (0 included, unless a marker has it) gives null.
    static void WriteWayPointRef(RTSStream& stream, const CWayPointObject* point);
    static void WriteCameraWayPointRef(RTSStream& stream, const CCameraWayPointObject* point);
    CWayPointObject* ReadWayPointRef(RTSStream& stream) const;
    CCameraWayPointObject* ReadCameraWayPointRef(RTSStream& stream) const;

    const std::vector<std::unique_ptr<CSpawnPointObject>>& GetSpawnPoints() const { return m_spawnPoints; }
    const std::vector<std::unique_ptr<CWayPointObject>>& GetWayPoints() const { return m_wayPoints; }
    const std::vector<std::unique_ptr<CCameraWayPointObject>>& GetCameraWayPoints() const { return m_cameraWayPoints; }

private:
    std::vector<std::unique_ptr<CSpawnPointObject>> m_spawnPoints;
    std::vector<std::unique_ptr<CWayPointObject>> m_wayPoints;
    std::vector<std::unique_ptr<CCameraWayPointObject>> m_cameraWayPoints;
    int m_startSpawnPointId = 0;
};
