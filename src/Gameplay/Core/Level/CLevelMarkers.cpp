/*
 * Keeps the level's markers in three owning lists and turns way point pointers into ids for a
 * stream and back, so a reference resolves only once its marker has been added.
 */
#include "Gameplay/Core/Level/CLevelMarkers.h"

#include "Application/Data/RTSStream.h"

#include <cstdint>

namespace {

// Reads m_id directly; spawn points are searched through GetId() in a loop of their own.
template <typename T> T* findById(const std::vector<std::unique_ptr<T>>& list, int id) {
    for (const std::unique_ptr<T>& item : list) {
        if (item->m_id == id)
            return item.get();
    }
    return nullptr;
}

} // namespace

void CLevelMarkers::AddSpawnPoint(std::unique_ptr<CSpawnPointObject> point) {
    // A later start point takes over from an earlier one.
    if (point->IsLevelStartPoint())
        m_startSpawnPointId = point->GetId();
    // The id must be read before this move, which leaves point null.
    m_spawnPoints.push_back(std::move(point));
}

// Destroys the markers, so pointers got from the lookups dangle afterwards.
void CLevelMarkers::Clear() {
    m_spawnPoints.clear();
    m_wayPoints.clear();
    m_cameraWayPoints.clear();
    // Otherwise the start id would outlive its spawn point.
    m_startSpawnPointId = 0;
}

const CSpawnPointObject* CLevelMarkers::FindSpawnPoint(int id) const {
    for (const std::unique_ptr<CSpawnPointObject>& point : m_spawnPoints) {
        if (point->GetId() == id)
            return point.get();
    }
    return nullptr;
}

CWayPointObject* CLevelMarkers::GetWayPoint(int id) const { return findById(m_wayPoints, id); }

CCameraWayPointObject* CLevelMarkers::GetCameraWayPoint(int id) const { return findById(m_cameraWayPoints, id); }

void CLevelMarkers::WriteWayPointRef(RTSStream& stream, const CWayPointObject* point) {
    // The cast keeps the written width equal to the int32_t that ReadWayPointRef extracts.
    stream << int32_t(point ? point->m_id : 0);
}

void CLevelMarkers::WriteCameraWayPointRef(RTSStream& stream, const CCameraWayPointObject* point) {
    stream << int32_t(point ? point->m_id : 0);
}

CWayPointObject* CLevelMarkers::ReadWayPointRef(RTSStream& stream) const {
    int32_t id = 0;
    stream >> id;
    return GetWayPoint(id);
}

// Must pair with WriteCameraWayPointRef: id 7 may exist in both way point lists.
CCameraWayPointObject* CLevelMarkers::ReadCameraWayPointRef(RTSStream& stream) const {
    int32_t id = 0;
    stream >> id;
    return GetCameraWayPoint(id);
}
