/*
 * Tests way points and camera way points without building a level. The helpers write a component
 * record into memory and let the object read itself back through Create, so each point starts from
 * record data. The save test hands such points to a CLevelMarkers, writes references to a file and
 * resolves them again by id.
 */
#include "Application/Data/RTSStream.h"
#include "Gameplay/Core/Level/CLevelMarkers.h"
#include "Quarn/Io/CMemoryStream.h"
#include "support/TempDataDir.h"
#include "writers/ComponentRecordWriter.h"

#include <gtest/gtest.h>

using kvwriters::ByteWriter;
using kvwriters::ComponentRecordWriter;

namespace {

std::unique_ptr<CWayPointObject> wayPoint(int id, int team) {
    ByteWriter w;
    ComponentRecordWriter::wayPoint(w, id, 1.f, 2.f, 3.f, id + 1, true, team);
    CMemoryStream stream(w.bytes.data(), unsigned(w.size()), false);
    std::unique_ptr<CWayPointObject> point(new CWayPointObject());
    // An ASSERT cannot be used in a function that returns a value, so a failed Create is recorded
    // and the point is returned all the same.
    EXPECT_TRUE(point->Create(stream));
    return point;
}

std::unique_ptr<CCameraWayPointObject> cameraPoint(int id) {
    ByteWriter w;
    ComponentRecordWriter::cameraWayPoint(w, id, 0, 0, 0, 0, -1, "c", 10, 0);
    CMemoryStream stream(w.bytes.data(), unsigned(w.size()), false);
    std::unique_ptr<CCameraWayPointObject> point(new CCameraWayPointObject());
    EXPECT_TRUE(point->Create(stream));
    return point;
}

} // namespace

TEST(LevelMarkers, ToggleBaseTeamSwapsOnlyOneAndTwo) {
    // Each row is a team and what one toggle makes of it; a second toggle must restore the start
    // value, as in 1 to 2 to 1.
    const int cases[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {-1, -1}};
    for (const auto& c : cases) {
        auto point = wayPoint(5, c[0]);
        point->ToggleBaseTeam();
        EXPECT_EQ(c[1], point->m_team) << c[0];
        point->ToggleBaseTeam();
        EXPECT_EQ(c[0], point->m_team) << c[0];
    }
}

class LevelMarkersSaveTest : public kvtest::TempDataDirTest {};

TEST_F(LevelMarkersSaveTest, ReferencesAreIdsResolvedAgainstTheLevel) {
    CLevelMarkers markers;
    markers.AddWayPoint(wayPoint(21, 0));
    markers.AddCameraWayPoint(cameraPoint(31));
    {
        RTSStream out(RTSStream::MODE_WRITE, "markers.svd");
        // The reads below must follow this order, since each takes the next reference from the
        // file.
        CLevelMarkers::WriteWayPointRef(out, markers.GetWayPoint(21));
        CLevelMarkers::WriteCameraWayPointRef(out, nullptr);
        // The temporary point lives until the call returns and never joins the markers, so id 99
        // is saved but cannot be resolved.
        CLevelMarkers::WriteWayPointRef(out, wayPoint(99, 0).get());
        CLevelMarkers::WriteCameraWayPointRef(out, nullptr);
        ASSERT_TRUE(out.Close());
    }
    RTSStream in(RTSStream::MODE_READ, "markers.svd");
    EXPECT_EQ(markers.GetWayPoint(21), markers.ReadWayPointRef(in));
    // Null comes back null while no camera way point has id 0...
    EXPECT_EQ(nullptr, markers.ReadCameraWayPointRef(in));
    // ...and an id the level lacks gives null.
    EXPECT_EQ(nullptr, markers.ReadWayPointRef(in));
    // A camera way point of id 0 answers a saved null.
    markers.AddCameraWayPoint(cameraPoint(0));
    EXPECT_EQ(markers.GetCameraWayPoint(0), markers.ReadCameraWayPointRef(in));
    EXPECT_FALSE(in.HasError());
}
