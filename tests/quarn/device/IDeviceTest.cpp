// The device's event routing and queue, and its version check.

#include "DeviceTestSupport.h"

#include "support/CCaptureLogger.h"

#include "quarn/device/createDevice.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/EDriverType.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <cstring>

using namespace quarn;
using kvtest::CRecordingReceiver;
using kvtest::touch;

namespace {

// A camera that answers events as told and counts what it is offered.
class CAnsweringCamera : public scene::CCameraSceneNode {
public:
    // The camera needs no real place in a scene: the tests make it active directly and look at
    // what it is offered.
    CAnsweringCamera() : CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), false) {}
    bool onEvent(const SEvent& /*event*/) override {
        ++seen;
        return answer;
    }
    int seen = 0;
    bool answer = true;
};

// Gives each test its own device on the null driver, so that events come from the test itself and
// no window is needed.
class DeviceEvents : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = createDevice(video::EDT_NULL, core::dimension2d<s32>(1024, 600), 16, false, false, false);
        ASSERT_NE(m_device, nullptr);
        ASSERT_NE(m_device->getSceneManager(), nullptr);
    }
    void TearDown() override {
        // A test may leave its own camera active, so it is taken out while the device and its
        // scene manager still exist.
        m_device->getSceneManager()->setActiveCamera(0);
        m_device->drop();
    }

    IDevice* m_device = 0;
};

// One row of the routing table: who is present and who absorbs, then the expected return value and
// who gets to see the event.
struct SRoute {
    const char* name;
    bool withReceiver;
    bool receiverAbsorbs;
    bool withCamera;
    bool cameraAbsorbs;
    bool result;
    bool receiverSees;
    bool cameraSees;
};

TEST_F(DeviceEvents, ImmediateEventsGoToTheUserReceiverThenTheSceneManager) {
    const SRoute routes[] = {
        {"absorbed by the receiver", true, true, true, true, true, true, false},
        {"passed on, the camera absorbs", true, false, true, true, true, true, true},
        {"passed on, the camera does not", true, false, true, false, false, true, true},
        {"no receiver, the camera absorbs", false, false, true, true, true, false, true},
        {"no receiver, the camera does not", false, false, true, false, false, false, true},
        {"passed on, no camera", true, false, false, false, false, true, false},
        {"nobody to take it", false, false, false, false, false, false, false},
    };
    for (const SRoute& route : routes) {
        SCOPED_TRACE(route.name);
        CRecordingReceiver receiver;
        receiver.absorb = route.receiverAbsorbs;
        // The false makes the pointer take over the reference that comes with new instead of
        // adding a second one, which would leak the camera.
        boost::intrusive_ptr<CAnsweringCamera> camera(new CAnsweringCamera(), false);
        camera->answer = route.cameraAbsorbs;
        m_device->setEventReceiver(route.withReceiver ? &receiver : 0);
        m_device->getSceneManager()->setActiveCamera(route.withCamera ? camera.get() : 0);

        // Without the second argument the event is delivered during the call, and the result says
        // whether somebody absorbed it. A receiver that absorbs it keeps it from the camera.
        EXPECT_EQ(m_device->postEventFromUser(touch(1)), route.result);
        EXPECT_EQ(receiver.seen.size(), route.receiverSees ? 1u : 0u);
        EXPECT_EQ(camera->seen, route.cameraSees ? 1 : 0);

        // A queued event takes the same way when run delivers it, whole.
        SEvent queued = touch(2);
        // These values differ from the 20 and 40 that touch(2) fills in, so a delivery that
        // rebuilt the event from its id would show up.
        queued.PointerInput.X = 17;
        queued.PointerInput.Y = -3;
        queued.PointerInput.Reserved = 5;
        SEvent delivered = {};
        // The event is copied while it is being delivered, as the reference is not relied on after
        // the callback returns.
        receiver.onSeen = [&delivered](const SEvent& event) { delivered = event; };
        // For a queued event true means that it was accepted, not absorbed, so it is expected even
        // in the rows where nobody takes it.
        EXPECT_TRUE(m_device->postEventFromUser(queued, true));
        EXPECT_TRUE(m_device->run());
        // The counts add up over both deliveries: one immediate and one through the queue.
        EXPECT_EQ(receiver.seen.size(), route.receiverSees ? 2u : 0u);
        EXPECT_EQ(camera->seen, route.cameraSees ? 2 : 0);
        if (route.receiverSees) {
            // Compares the whole struct, so fields that routing does not look at, such as
            // Reserved, must survive the queue as well.
            EXPECT_EQ(std::memcmp(&delivered, &queued, sizeof(SEvent)), 0);
        }
        // The camera belongs to this row and is released at the end of the loop body, so the scene
        // manager lets go of it first.
        m_device->getSceneManager()->setActiveCamera(0);
    }
    m_device->setEventReceiver(0);
}

TEST_F(DeviceEvents, QueuedEventsWaitForRunAndGoOutInOrder) {
    CRecordingReceiver receiver;
    m_device->setEventReceiver(&receiver);
    for (s32 id = 1; id <= 3; ++id)
        EXPECT_TRUE(m_device->postEventFromUser(touch(id), true));
    // Posting to the queue must not call the receiver; the three events are just counted until
    // run.
    EXPECT_TRUE(receiver.seen.empty());
    EXPECT_EQ(m_device->getQueuedEventCount(), 3u);

    EXPECT_TRUE(m_device->run());
    EXPECT_EQ(receiver.seen, (std::vector<s32>{1, 2, 3}));
    EXPECT_EQ(m_device->getQueuedEventCount(), 0u);
    // A run with an empty queue still returns true and does not repeat what went out before.
    EXPECT_TRUE(m_device->run());
    EXPECT_EQ(receiver.seen.size(), 3u);
    m_device->setEventReceiver(0);
}

TEST_F(DeviceEvents, EventsQueuedDuringDeliveryGoOutInTheSameRun) {
    CRecordingReceiver receiver;
    IDevice* device = m_device;
    // The callback works through a local copy of the device pointer, since a lambda cannot capture
    // the fixture's member by name.
    receiver.onSeen = [device](const SEvent& event) {
        // Behind those still waiting.
        if (event.PointerInput.ID == 1)
            device->postEventFromUser(touch(9), true);
    };
    m_device->setEventReceiver(&receiver);
    m_device->postEventFromUser(touch(1), true);
    m_device->postEventFromUser(touch(2), true);
    m_device->run();
    // While 1 is being delivered, 2 is still waiting, so 9 lines up behind it and the same run
    // carries on until the queue is empty.
    EXPECT_EQ(receiver.seen, (std::vector<s32>{1, 2, 9}));
    EXPECT_EQ(m_device->getQueuedEventCount(), 0u);
    m_device->setEventReceiver(0);
}

// A receiver may run the device itself: the nested run delivers the rest,
// nothing goes out twice, and the queue takes new events afterwards.
TEST_F(DeviceEvents, ARunInsideDeliveryDeliversEachEventOnce) {
    CRecordingReceiver receiver;
    IDevice* device = m_device;
    // The outer run hands out 1, the nested run then hands out 2 and 3, and the outer one must
    // notice on return that nothing is left.
    receiver.onSeen = [device](const SEvent& event) {
        if (event.PointerInput.ID == 1)
            device->run();
    };
    m_device->setEventReceiver(&receiver);
    for (s32 id = 1; id <= 3; ++id)
        m_device->postEventFromUser(touch(id), true);
    m_device->run();
    EXPECT_EQ(receiver.seen, (std::vector<s32>{1, 2, 3}));
    EXPECT_EQ(m_device->getQueuedEventCount(), 0u);
    m_device->postEventFromUser(touch(4), true);
    // Exactly one waiting event shows that the nested run left no stale entries or positions
    // behind in the queue.
    EXPECT_EQ(m_device->getQueuedEventCount(), 1u);
    m_device->run();
    EXPECT_EQ(receiver.seen, (std::vector<s32>{1, 2, 3, 4}));
    m_device->setEventReceiver(0);
}

// The event a receiver is handed stays whole while it runs the device and
// queues more: the queue's storage is reused for those, and the event must
// not lie in it. What it does not absorb reaches the scene manager whole too.
TEST_F(DeviceEvents, AHeldEventSurvivesANestedRunAndMoreQueuing) {
    CRecordingReceiver receiver;
    IDevice* device = m_device;
    bool held = false;
    // While 1 is held, 5 is queued behind 2 and the nested run delivers both. The queue is then
    // empty, and 6 to 9 are written to it before the held event is compared.
    receiver.onSeen = [device, &held](const SEvent& event) {
        if (event.PointerInput.ID != 1)
            return;
        device->postEventFromUser(touch(5), true);
        device->run();
        for (s32 id = 6; id <= 9; ++id)
            device->postEventFromUser(touch(id), true);
        // Built afresh with the same values, X 10 and Y 20, to compare against the event still
        // being held.
        const SEvent first = touch(1);
        held = std::memcmp(&event, &first, sizeof(SEvent)) == 0;
    };
    boost::intrusive_ptr<CAnsweringCamera> camera(new CAnsweringCamera(), false);
    m_device->getSceneManager()->setActiveCamera(camera.get());
    m_device->setEventReceiver(&receiver);
    m_device->postEventFromUser(touch(1), true);
    m_device->postEventFromUser(touch(2), true);
    m_device->run();
    EXPECT_TRUE(held);
    EXPECT_EQ(receiver.seen, (std::vector<s32>{1, 2, 5, 6, 7, 8, 9}));
    // The receiver absorbs nothing, so each of the seven events goes on to the camera, whichever
    // run delivered it.
    EXPECT_EQ(camera->seen, 7);
    EXPECT_EQ(m_device->getQueuedEventCount(), 0u);
    m_device->setEventReceiver(0);
}

// A receiver that hands over to another during delivery: the rest of the
// run goes to the new one, and the count of waiting events is right meanwhile.
TEST_F(DeviceEvents, AReceiverSetDuringDeliveryTakesTheRest) {
    CRecordingReceiver first;
    CRecordingReceiver second;
    // With both receivers absorbing, the scene manager plays no part here.
    first.absorb = second.absorb = true;
    IDevice* device = m_device;
    std::vector<u32> waiting;
    // When 1 is handed over it no longer counts as waiting: 2 and 3 give a count of 2, and posting
    // 4 makes it 3.
    first.onSeen = [device, &second, &waiting](const SEvent&) {
        waiting.push_back(device->getQueuedEventCount());
        device->postEventFromUser(touch(4), true);
        waiting.push_back(device->getQueuedEventCount());
        device->setEventReceiver(&second);
    };
    m_device->setEventReceiver(&first);
    for (s32 id = 1; id <= 3; ++id)
        m_device->postEventFromUser(touch(id), true);
    m_device->run();
    EXPECT_EQ(first.seen, (std::vector<s32>{1}));
    // The receiver is looked up for each event, not once per run, so 2 and 3 change over although
    // they were queued under the first one.
    EXPECT_EQ(second.seen, (std::vector<s32>{2, 3, 4}));
    EXPECT_EQ(waiting, (std::vector<u32>{2, 3}));
    m_device->setEventReceiver(0);
}

TEST_F(DeviceEvents, TheCreationRecordsReceiverIsTheUserReceiver) {
    CRecordingReceiver receiver;
    receiver.absorb = true;
    // A separate device, because the fixture creates its own without a receiver.
    IDevice* device =
        createDevice(video::EDT_NULL, core::dimension2d<s32>(64, 64), 16, false, false, false, &receiver);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getEventReceiver(), &receiver);
    EXPECT_TRUE(device->postEventFromUser(touch(4)));
    EXPECT_EQ(receiver.seen, (std::vector<s32>{4}));
    // The device is dropped while the receiver it points to is still alive.
    device->drop();
}

// A version string as an application would pass it in, which may be null, and whether it is
// accepted.
struct SVersion {
    const char* given;
    bool matches;
};

TEST(DeviceVersion, OnlyTheEnginesOwnVersionMatches) {
    // The match is exact: a single trailing space is enough to fail. Null is a mismatch too, and
    // appears in the warning as empty text.
    const SVersion versions[] = {{"0.1.0.2", true}, {"0.1.0.3", false}, {"0.1.0.2 ", false}, {"", false}, {0, false}};
    for (const SVersion& version : versions) {
        SCOPED_TRACE(version.given ? version.given : "(null)");
        // Each version gets a fresh logger, so the count of one warning applies to this row alone.
        CCaptureLogger log;
        EXPECT_EQ(IDevice::checkVersion(version.given), version.matches);
        if (version.matches) {
            EXPECT_TRUE(log.entries().empty());
            continue;
        }
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, ELL_WARNING);
        EXPECT_EQ(log.entries()[0].text,
                  std::string("Warning: The library version of the Quarn Engine (0.1.0.2) does not match the version "
                              "the application was compiled with (") +
                      (version.given ? version.given : "") + "). This may cause problems.");
    }
}

} // namespace
