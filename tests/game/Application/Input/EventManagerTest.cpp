/*
 * Checks when the event bus delivers and when subscriptions change. raiseAsync calls the receivers
 * before it returns, while raiseSync stores a copy for the next update. An update applies the
 * waiting detaches, then the attaches, then delivers the queue, so a receiver has to be attached
 * and an update run before it hears anything. Recorders write what they get into a shared log, and
 * the tests compare it with the expected lines.
 */
#include "Application/Input/EventManager.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Application/Input/IEventRecv.h"

namespace {

struct NumberEvent : public IEvent {
    // The size travels with the event so that the bus knows how large the real object is. A
    // derived event has to pass its own size, as WideEvent does.
    NumberEvent(quarn::u32 id, int value, quarn::u32 size = sizeof(NumberEvent)) : IEvent(id, size), m_value(value) {}
    int m_value;
};

// Writes "name:id:value" for every event it gets and then runs its action.
struct Recorder : public IEventRecv {
    Recorder(const char* name, std::vector<std::string>& log) : m_name(name), m_log(log) {}

    void onEvent(const IEvent* event, const EventManager* manager) override {
        EXPECT_EQ(manager, EventManager::instance());
        // The cast is unchecked: a Recorder may only get NumberEvents or types derived from it.
        const NumberEvent* number = static_cast<const NumberEvent*>(event);
        m_log.push_back(m_name + ":" + std::to_string(event->GetId()) + ":" + std::to_string(number->m_value));
        // The action runs after the line is written, so events it raises at once appear below the
        // one that caused them.
        if (m_action)
            m_action(*number);
    }

    std::string m_name;
    std::vector<std::string>& m_log;
    std::function<void(const NumberEvent&)> m_action;
};

class EventManagerTest : public ::testing::Test {
protected:
    EventManager m_bus;
    std::vector<std::string> m_log;
};

typedef std::vector<std::string> Log;

TEST_F(EventManagerTest, SingletonFollowsTheInstance) {
    EXPECT_EQ(EventManager::instance(), &m_bus);
    {
        EventManager other;
        EXPECT_EQ(EventManager::instance(), &other);
    }
    // The end of the newer bus leaves no instance at all; it does not fall back to m_bus, which
    // still exists.
    EXPECT_EQ(EventManager::instance(), nullptr);
}

TEST_F(EventManagerTest, AttachTakesEffectOnlyAtTheNextUpdate) {
    Recorder a("a", m_log);
    m_bus.attach(4, &a);
    // Raised before the update, this event reaches nobody and is not kept for later.
    m_bus.raiseAsync(NumberEvent(4, 1));
    EXPECT_TRUE(m_log.empty());
    m_bus.update(16.f);
    m_bus.raiseAsync(NumberEvent(4, 2));
    m_bus.raiseAsync(NumberEvent(5, 3)); // other id: nobody listens
    EXPECT_EQ(m_log, (Log{"a:4:2"}));
}

TEST_F(EventManagerTest, DetachTakesEffectOnlyAtTheNextUpdate) {
    Recorder a("a", m_log);
    m_bus.attach(4, &a);
    m_bus.update(0.f);
    m_bus.detach(4, &a);
    m_bus.raiseAsync(NumberEvent(4, 1));
    m_bus.update(0.f);
    m_bus.raiseAsync(NumberEvent(4, 2));
    EXPECT_EQ(m_log, (Log{"a:4:1"}));
}

// Detaches are applied before attaches, whatever order they were asked in.
TEST_F(EventManagerTest, AttachAndDetachInOneFrameLeaveTheReceiverSubscribed) {
    for (bool detachFirst : {false, true}) {
        SCOPED_TRACE(detachFirst ? "detach first" : "attach first");
        // The newest bus is the instance, which the check inside Recorder relies on. In the
        // detach-first round the detach finds no subscription and does no harm.
        EventManager bus;
        Log log;
        Recorder a("a", log);
        if (detachFirst) {
            bus.detach(4, &a);
            bus.attach(4, &a);
        } else {
            bus.attach(4, &a);
            bus.detach(4, &a);
        }
        bus.update(0.f);
        bus.raiseAsync(NumberEvent(4, 7));
        EXPECT_EQ(log, (Log{"a:4:7"}));
    }
}

TEST_F(EventManagerTest, ReceiversGetEachEventOnceInAttachOrder) {
    Recorder a("a", m_log), b("b", m_log), c("c", m_log);
    m_bus.attach(4, &c);
    m_bus.attach(4, &a);
    // A second attach of c is ignored, both within one frame and in a later one, and c keeps its
    // first place.
    m_bus.attach(4, &c);
    m_bus.update(0.f);
    m_bus.attach(4, &b);
    m_bus.attach(4, &c);
    m_bus.update(0.f);
    m_bus.raiseAsync(NumberEvent(4, 1));
    EXPECT_EQ(m_log, (Log{"c:4:1", "a:4:1", "b:4:1"}));

    // Detaching and attaching again moves a receiver to the end.
    m_log.clear();
    m_bus.detach(4, &c);
    m_bus.update(0.f);
    m_bus.attach(4, &c);
    m_bus.update(0.f);
    m_bus.raiseAsync(NumberEvent(4, 2));
    EXPECT_EQ(m_log, (Log{"a:4:2", "b:4:2", "c:4:2"}));
}

TEST_F(EventManagerTest, QueuedEventsAreCopiesDeliveredInOrderAtTheUpdate) {
    Recorder a("a", m_log);
    m_bus.attach(4, &a);
    m_bus.attach(15, &a);
    for (int i = 0; i < 3; ++i) {
        NumberEvent onTheStack(i == 1 ? 15 : 4, 10 + i);
        m_bus.raiseSync(onTheStack);
        // Changing the original after the raise must not show in the log, since the bus holds its
        // own copy.
        onTheStack.m_value = -1;
    }
    EXPECT_EQ(m_bus.getQueuedCount(), 3u);
    EXPECT_TRUE(m_log.empty());
    m_bus.update(0.f); // the attaches of this frame apply before the queue is delivered
    EXPECT_EQ(m_log, (Log{"a:4:10", "a:15:11", "a:4:12"}));
    EXPECT_EQ(m_bus.getQueuedCount(), 0u);
    m_bus.update(0.f);
    EXPECT_EQ(m_log.size(), 3u);
}

TEST_F(EventManagerTest, EventsRaisedDuringDelivery) {
    Recorder a("a", m_log), b("b", m_log);
    a.m_action = [this](const NumberEvent& event) {
        if (event.m_value == 1)
            m_bus.raiseAsync(NumberEvent(5, 2)); // nested, at once
        if (event.m_value == 3)
            m_bus.raiseSync(NumberEvent(5, 4)); // next update
    };
    m_bus.attach(4, &a);
    m_bus.attach(5, &b);
    m_bus.update(0.f);

    m_bus.raiseAsync(NumberEvent(4, 1));
    EXPECT_EQ(m_log, (Log{"a:4:1", "b:5:2"}));

    m_log.clear();
    // An event queued during delivery is left for the following update, so a receiver that keeps
    // raising events cannot hold one update forever.
    m_bus.raiseSync(NumberEvent(4, 3));
    m_bus.update(0.f);
    EXPECT_EQ(m_log, (Log{"a:4:3"}));
    EXPECT_EQ(m_bus.getQueuedCount(), 1u);
    m_bus.update(0.f);
    EXPECT_EQ(m_log, (Log{"a:4:3", "b:5:4"}));
}

TEST_F(EventManagerTest, SubscriptionsRequestedDuringDeliveryWaitForTheNextUpdate) {
    Recorder a("a", m_log), b("b", m_log);
    // Both requests are made twice, once for each queued event. Until the next update a stays
    // subscribed and gets the second event too, and b gets neither.
    a.m_action = [&](const NumberEvent&) {
        m_bus.attach(4, &b);
        m_bus.detach(4, &a);
    };
    m_bus.attach(4, &a);
    m_bus.update(0.f);
    m_bus.raiseSync(NumberEvent(4, 1));
    m_bus.raiseSync(NumberEvent(4, 2));
    m_bus.update(0.f);
    EXPECT_EQ(m_log, (Log{"a:4:1", "a:4:2"}));
    m_log.clear();
    m_bus.update(0.f);
    m_bus.raiseAsync(NumberEvent(4, 3));
    EXPECT_EQ(m_log, (Log{"b:4:3"}));
}

TEST_F(EventManagerTest, ClearEventsDropsTheQueue) {
    Recorder a("a", m_log);
    m_bus.attach(4, &a);
    m_bus.raiseSync(NumberEvent(4, 1));
    m_bus.clearEvents();
    m_bus.update(0.f);
    EXPECT_TRUE(m_log.empty());

    // During a delivery pass it also stops the rest of the pass.
    a.m_action = [this](const NumberEvent& event) {
        if (event.m_value == 2)
            m_bus.clearEvents();
    };
    for (int value : {2, 3, 4})
        m_bus.raiseSync(NumberEvent(4, value));
    m_bus.update(0.f);
    // The second update shows that 3 and 4 were dropped and not just postponed.
    m_bus.update(0.f);
    EXPECT_EQ(m_log, (Log{"a:4:2"}));
}

TEST_F(EventManagerTest, ClearReceiverActsAtOnceEvenDuringDelivery) {
    Recorder a("a", m_log), b("b", m_log), c("c", m_log);
    m_bus.attach(4, &a);
    m_bus.attach(4, &b);
    m_bus.attach(5, &c);
    m_bus.update(0.f);

    m_bus.clearReceiver(99); // no such id
    m_bus.clearReceiver(5);
    m_bus.raiseAsync(NumberEvent(5, 1));
    EXPECT_TRUE(m_log.empty());

    // a is called first and clears the id, so b misses event 2 although its turn was next in the
    // same delivery. Event 3 finds no receiver.
    a.m_action = [this](const NumberEvent&) { m_bus.clearReceiver(4); };
    m_bus.raiseAsync(NumberEvent(4, 2));
    m_bus.raiseAsync(NumberEvent(4, 3));
    EXPECT_EQ(m_log, (Log{"a:4:2"}));

    // The id can be subscribed again afterwards.
    m_bus.attach(4, &b);
    m_bus.update(0.f);
    m_bus.raiseAsync(NumberEvent(4, 4));
    EXPECT_EQ(m_log, (Log{"a:4:2", "b:4:4"}));
}

struct WideEvent : public NumberEvent {
    WideEvent() : NumberEvent(4, 5, sizeof(WideEvent)), m_extra(0) {}
    double m_extra;
};

TEST_F(EventManagerTest, AnEventQueuedThroughItsParentTypeIsRefused) {
    Recorder a("a", m_log);
    m_bus.attach(4, &a);
    WideEvent wide;
    const NumberEvent& asParent = wide;
    // Copying through the parent type would keep only the NumberEvent part, while the stored size
    // is that of WideEvent. The bus drops such an event, so the log has one line, from the next
    // call.
    m_bus.raiseSync(asParent);
    m_bus.raiseSync(wide);
    m_bus.update(0.f);
    EXPECT_EQ(m_log, (Log{"a:4:5"}));
}

} // namespace
