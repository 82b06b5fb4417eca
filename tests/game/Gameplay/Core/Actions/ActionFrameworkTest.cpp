#include "ActionMatchFixture.h"

#include "support/CGameLogCapture.h"
#include "support/TempDataDir.h"
#include "support/sim/ScriptedAction.h"

#include "Gameplay/Core/Actions/Action.h"
#include "Gameplay/Core/Actions/ActionDrawEffectOnUnit.h"
#include "Gameplay/Core/Actions/ActionFollow.h"
#include "Gameplay/Core/Actions/ActionGoTo.h"
#include "Gameplay/Core/Actions/ActionIdle.h"
#include "Gameplay/Core/Actions/ActionNoCollisionMove.h"
#include "Gameplay/Core/Actions/ActionPatrol.h"
#include "Gameplay/Core/Match/IMatchHost.h"
#include "Gameplay/Core/Terrain/Grid/PathPoint.h"

#include "Application/Data/RTSStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using quarn::core::vector2df;

namespace {

class ActionFrameworkTest : public ActionMatchTest {
protected:
    void SetUp() override {
        ActionMatchTest::SetUp();
        BuildOpenGrid();
    }

    std::vector<int> StackTypes(const Entity& e) const {
        std::vector<int> types;
        for (const Action* a : e.m_actions)
            types.push_back(a->GetType());
        return types;
    }

    // Counts deleted scripted actions. A member, not a local of the test:
    // the actions still on a stack at the end are deleted with the match in
    // TearDown, after the test's own locals are gone.
    int deleted = 0;
};

// One tick of a unit holding two scripted orders (types 101 on top of
// 102): what each result of the top and of the order below leaves on the
// stack, and whether the lower one ran.
TEST_F(ActionFrameworkTest, StackFollowsTheResultCodes) {
    struct Case {
        int top;
        int below;
        std::vector<int> left;
        int belowRuns;
    } cases[] = {
        {0, 3, {101, 102}, 0}, // keep: nothing below runs
        {6, 3, {101, 102}, 0}, // unlisted values keep too
        {2, 3, {101, 102}, 0},
        {1, 0, {102}, 0},      // finished
        {3, 0, {102}, 0},
        {5, 0, {101, 102}, 1}, // run the order below as well
        {5, 5, {101, 102}, 1}, // nothing below the bottom
        // The order that finished goes, not the one above it that let it run.
        {5, 3, {101}, 1},
        {5, 1, {101}, 1},
    };
    for (const Case& c : cases) {
        const ManagedPtr<Entity> unit = Spawn(At(3, 3));
        int topRuns = 0, belowRuns = 0;
        unit->PushAction(new ScriptedAction(102, [&](quarn::u32) { return ++belowRuns, c.below; }));
        unit->PushAction(new ScriptedAction(101, [&](quarn::u32) { return ++topRuns, c.top; }));
        Tick();
        SCOPED_TRACE(testing::Message() << "top " << c.top << ", below " << c.below);
        EXPECT_EQ(c.left, StackTypes(*unit));
        EXPECT_EQ(1, topRuns);
        EXPECT_EQ(c.belowRuns, belowRuns);
        unit->ResetActions();
    }
}

// Result 4, from the top or from below through 5, removes the entity at once.
TEST_F(ActionFrameworkTest, DestroyResultRemovesTheEntity) {
    for (int viaBelow = 0; viaBelow < 2; ++viaBelow) {
        const ManagedPtr<Entity> unit = Spawn(At(3, 3));
        const int id = unit->m_id;
        int behaviourRuns = 0;
        unit->PushAction(new ScriptedAction(102, 4));
        if (viaBelow)
            unit->PushAction(new ScriptedAction(101, 5));
        unit->PushBehavior(new ScriptedAction(31, [&](quarn::u32) { return ++behaviourRuns, 0; }));
        Tick();
        EXPECT_FALSE(game->m_entityManager->FindEntity(id)) << viaBelow;
        EXPECT_EQ(0, behaviourRuns) << "the update ends at once";
    }
}

// Behaviours all run; 1 and 3 remove only the behaviour that said so, and
// a 5 or any other value keeps it.
TEST_F(ActionFrameworkTest, BehavioursRunAndLeaveOneByOne) {
    const ManagedPtr<Entity> unit = Spawn(At(3, 3));
    const int results[] = {3, 0, 1, 5, 6};
    std::vector<ScriptedAction*> behaviours;
    for (int r : results) {
        behaviours.push_back(new ScriptedAction(31, r, &deleted));
        unit->PushBehavior(behaviours.back());
    }
    Tick();
    EXPECT_EQ(2, deleted);
    ASSERT_EQ(3u, unit->m_behaviors.size());
    EXPECT_EQ(behaviours[1], unit->m_behaviors.front());
    EXPECT_EQ(behaviours[4], unit->m_behaviors.back());
}

// A unit or turret whose stack empties gets a started idle order at the
// end of the same tick, with the guard on top of it for all but workers; a
// building that is not a turret, a prop and an objective stay empty. The
// unarmed guard lets the idle order below it count its time.
TEST_F(ActionFrameworkTest, EmptyStackRefillsWithIdle) {
    struct Case {
        quarn::u32 kinds;
        std::vector<int> orders;
    } cases[] = {
        {1u << EEK_UNIT, {ACTION_AGGRESSIVE, ACTION_IDLE}},
        {(1u << EEK_UNIT) | (1u << EEK_WORKER), {ACTION_IDLE}},
        {(1u << EEK_BUILDING) | (1u << EEK_TURRET), {ACTION_AGGRESSIVE, ACTION_IDLE}},
        {1u << EEK_BUILDING, {}},
        {1u << EEK_ATTACKABLE_PROPS, {}},
        {1u << EEK_OBJECTIVE, {}},
    };
    for (const Case& c : cases) {
        const ManagedPtr<Entity> e = Spawn(At(5, 5), 1, c.kinds);
        e->PushAction(new ScriptedAction(101, 3));
        Tick();
        SCOPED_TRACE(testing::Message() << "kinds " << c.kinds);
        std::vector<int> orders;
        for (const Action* a : e->m_actions)
            orders.push_back(a->GetType());
        ASSERT_EQ(c.orders, orders);
        if (orders.empty())
            continue;
        ActionIdle* idle = dynamic_cast<ActionIdle*>(e->m_actions.back());
        ASSERT_NE(nullptr, idle);
        EXPECT_TRUE(e->IsIdle());
        EXPECT_EQ(0, idle->GetIdleTime()) << "started, not yet run";
        Tick(2);
        EXPECT_EQ(idle, e->m_actions.back()) << "idle stays";
        EXPECT_EQ(2 * TICK, idle->GetIdleTime());
        e->ResetActions();
    }
}

// New knows the 40 types: the built ones come back with their type, the
// others and anything outside 1..40 are refused with a log line.
TEST_F(ActionFrameworkTest, NewBuildsKnownTypesAndRefusesTheRest) {
    struct Case {
        int type;
        bool built;
        const char* logged;
    } cases[] = {
        {ACTION_GO_TO, true, nullptr},
        {ACTION_IDLE, true, nullptr},
        {ACTION_NO_COLLISION_MOVE, true, nullptr},
        {ACTION_FOLLOW, true, nullptr},
        {ACTION_PATROL, true, nullptr},
        {ACTION_ATTACK_AREA, true, nullptr},
        {ACTION_AGGRESSIVE, true, nullptr},
        {ACTION_JUMP_ON_TARGET, true, nullptr},
        {ACTION_GO_MINE, true, nullptr},
        {ACTION_BEHAVIOR_TURRET, true, nullptr},
        {ACTION_CHANGE_ALTITUDE, true, nullptr},
        {ACTION_DROP_DOWN, true, nullptr},
        {ACTION_STUN, true, nullptr},
        {ACTION_DRAW_EFFECT_ON_UNIT, true, nullptr},
        {0, false, "unknown action type 0"},
        {41, false, "unknown action type 41"},
        {-1, false, "unknown action type -1"},
    };
    for (const Case& c : cases) {
        Action* a = nullptr;
        bool logged = false;
        {
            CGameLogCapture log;
            a = Action::New(c.type);
            logged = c.logged && log.contains(c.logged);
        }
        SCOPED_TRACE(c.type);
        ASSERT_EQ(c.built, a != nullptr);
        if (a) {
            EXPECT_EQ(c.type, a->GetType());
            EXPECT_FALSE(a->GetEntity());
            EXPECT_FALSE(a->GetTarget());
            EXPECT_EQ(nullptr, a->GetSubAction());
        } else {
            EXPECT_TRUE(logged) << c.logged;
        }
        delete a;
    }
}

// The size table: 41 entries by type, 0 where there is no class.
TEST_F(ActionFrameworkTest, SizeTableHoldsEachClassSize) {
    const quarn::u32* sizes = Action::GetSizes();
    EXPECT_EQ(0u, sizes[0]);
    EXPECT_EQ(sizeof(ActionGoTo), sizes[ACTION_GO_TO]);
    EXPECT_EQ(sizeof(ActionIdle), sizes[ACTION_IDLE]);
    EXPECT_EQ(sizeof(ActionNoCollisionMove), sizes[ACTION_NO_COLLISION_MOVE]);
    EXPECT_EQ(sizeof(ActionFollow), sizes[ACTION_FOLLOW]);
    EXPECT_EQ(sizeof(ActionPatrol), sizes[ACTION_PATROL]);
    for (int type = 1; type < ACTION_TYPE_COUNT; ++type)
        EXPECT_EQ(Action::IsBuilt(type), sizes[type] != 0) << type;
    EXPECT_EQ(sizeof(ActionDrawEffectOnUnit), sizes[ACTION_DRAW_EFFECT_ON_UNIT]);
}

// Deleting an order deletes its nested one; clearing the stack mid-leap
// clears the special-move flag, except through a straight move, which
// leaves it to whoever set it.
TEST_F(ActionFrameworkTest, DeletionTakesNestedActionsAndTheSpecialMoveFlag) {
    int deleted = 0;
    ActionFollow* follow = new ActionFollow;
    *follow->GetSubOrderSlot() = new ScriptedAction(1, 0, &deleted);
    delete follow;
    EXPECT_EQ(1, deleted);

    const ManagedPtr<Entity> unit = Spawn(At(3, 3));
    unit->PushAction(Action::New(ACTION_GO_TO));
    unit->m_jumping = 1;
    unit->ResetActions();
    EXPECT_EQ(0, unit->m_jumping);

    unit->PushAction(new ActionNoCollisionMove(5.f, 5.f));
    unit->m_jumping = 1;
    unit->ResetActions();
    EXPECT_EQ(1, unit->m_jumping);
}

class ActionSaveTest : public ActionFrameworkTest {
protected:
    typedef std::vector<unsigned char> Bytes;

    Bytes Save(const std::vector<const Action*>& actions) {
        {
            RTSStream out(RTSStream::MODE_WRITE, "frame.svd");
            for (const Action* a : actions)
                out << a;
            EXPECT_TRUE(out.Close());
        }
        return kvtest::readFile("data/frame.svd");
    }
    // Reads count frames back and resolves them against the match.
    std::vector<Action*> Load(const Bytes& bytes, int count, bool* streamError = nullptr) {
        EXPECT_TRUE(kvtest::writeFile("data/frame.svd", bytes));
        RTSStream in(RTSStream::MODE_READ, "frame.svd");
        std::vector<Action*> actions;
        for (int i = 0; i < count; ++i) {
            Action* a = nullptr;
            in >> a;
            if (a)
                a->PostLoadResolvePointers(*game->m_entityManager);
            actions.push_back(a);
        }
        if (streamError)
            *streamError = in.HasError();
        return actions;
    }

    kvtest::TempDataDir m_dir;
};

// A null action is a single u32 0; the base frame is type, owner id, target
// id and the point, then the nested frame.
TEST_F(ActionSaveTest, FrameLayout) {
    EXPECT_EQ(Bytes(4, 0), Save({nullptr}));

    const ManagedPtr<Entity> unit = Spawn(At(3, 3));
    ActionIdle* idle = new ActionIdle;
    unit->PushAction(idle);
    const Bytes bytes = Save({idle});
    ASSERT_EQ(24u, bytes.size());
    quarn::s32 words[6];
    std::memcpy(words, bytes.data(), sizeof(words));
    EXPECT_EQ(ACTION_IDLE, words[0]);
    EXPECT_EQ(unit->m_id, words[1]);
    EXPECT_EQ(0, words[2]);
    EXPECT_EQ(0, words[5]) << "no nested action";
}

// Every built class with its own fields and a nested walk comes back equal:
// it writes the same bytes again, its handles resolve to the live
// entities, and a loaded go-to plans afresh.
TEST_F(ActionSaveTest, RoundTripKeepsFieldsAndNestedActions) {
    const ManagedPtr<Entity> unit = Spawn(At(3, 3));
    const ManagedPtr<Entity> other = Spawn(At(8, 8));

    ActionFollow* follow = new ActionFollow(other->m_id);
    unit->PushAction(follow);
    follow->Start();
    follow->Run(TICK); // issues its walk
    ASSERT_NE(nullptr, follow->GetSubAction());
    ASSERT_EQ(ACTION_GO_TO, follow->GetSubAction()->GetType());
    follow->GetSubAction()->Run(TICK); // plans the walk's path

    PathPoint* route = new PathPoint;
    route->InsertBack(10.f, 20.f);
    route->InsertBack(30.f, 40.f);
    route->InsertBack(-50.f, 60.f);
    ActionNoCollisionMove* straight = new ActionNoCollisionMove(route);
    unit->PushAction(straight);
    ActionPatrol* patrol = new ActionPatrol(At(12, 4));
    unit->PushAction(patrol);
    patrol->Start(2);

    const Bytes saved = Save({follow, straight, patrol});
    std::vector<Action*> loaded = Load(saved, 3);
    ASSERT_EQ(3u, loaded.size());
    for (Action* a : loaded)
        ASSERT_NE(nullptr, a);
    EXPECT_EQ(saved, Save({loaded[0], loaded[1], loaded[2]}));

    EXPECT_TRUE(loaded[0]->GetEntity().SharesSlot(unit));
    EXPECT_TRUE(loaded[0]->GetTarget().SharesSlot(other));
    const ActionGoTo* walk = dynamic_cast<const ActionGoTo*>(loaded[0]->GetSubAction());
    ASSERT_NE(nullptr, walk);
    EXPECT_TRUE(walk->GetEntity().SharesSlot(unit)) << "nested handles resolve too";
    EXPECT_FALSE(walk->IsPlanned());
    EXPECT_GT(walk->GetPath().GetCount(), 0);
    float x = 0.f, y = 0.f;
    ASSERT_TRUE(static_cast<ActionNoCollisionMove*>(loaded[1])->GetPath().GetPoint(2, x, y));
    EXPECT_EQ(-50.f, x);
    EXPECT_EQ(60.f, y);
    EXPECT_EQ(At(12, 4).X, static_cast<ActionPatrol*>(loaded[2])->GetFarEnd().X);
    for (Action* a : loaded)
        delete a;
}

// A frame whose owner is gone resolves to the empty handle.
TEST_F(ActionSaveTest, VanishedEntityResolvesEmpty) {
    const ManagedPtr<Entity> unit = Spawn(At(3, 3));
    ActionIdle* idle = new ActionIdle;
    unit->PushAction(idle);
    const Bytes saved = Save({idle});
    game->m_entityManager->RemoveEntity(unit->m_id);
    std::vector<Action*> loaded = Load(saved, 1);
    ASSERT_NE(nullptr, loaded[0]);
    EXPECT_TRUE(loaded[0]->GetEntity().IsNull());
    delete loaded[0];
}

// Bad frames give a null action with a log line, never a crash or a read
// past the data: an unknown type, a cut frame, a way-point count beyond the
// data, nesting deeper than any order builds. Each leaves the stream in
// error, so whatever the save holds next is not read out of step.
TEST_F(ActionSaveTest, CorruptFramesReadAsNone) {
    const ManagedPtr<Entity> unit = Spawn(At(3, 3));
    PathPoint* route = new PathPoint;
    route->InsertBack(1.f, 2.f);
    route->InsertBack(3.f, 4.f);
    ActionNoCollisionMove* straight = new ActionNoCollisionMove(route);
    unit->PushAction(straight);
    const Bytes good = Save({straight});

    Bytes unknown = good;
    unknown[0] = ACTION_TYPE_COUNT;
    Bytes cut(good.begin(), good.end() - 6);
    Bytes huge = good;
    huge[28] = 0xFF; // the way-point count: 24 frame bytes, the flag, padding
    huge[29] = 0xFF;
    huge[30] = 0xFF;

    auto nest = [](int depth) {
        Bytes out;
        auto word = [&out](quarn::u32 v) {
            for (int i = 0; i < 4; ++i)
                out.push_back((unsigned char)(v >> (8 * i)));
        };
        for (int i = 0; i < depth; ++i) {
            word(ACTION_FOLLOW);
            word(0);
            word(0);
            word(0);
            word(0);
        }
        word(0);
        for (int i = 0; i < depth; ++i) {
            word(0);
            word(0);
            word(0);
        }
        return out;
    };

    struct Case {
        const char* name;
        Bytes bytes;
        bool read;
    } cases[] = {
        {"good", good, true},
        {"unknown type", unknown, false},
        {"cut", cut, false},
        {"huge count", huge, false},
        {"nested 3", nest(3), true},
        {"nested 12", nest(12), false},
    };
    for (const Case& c : cases) {
        std::vector<Action*> loaded;
        bool logged = false;
        bool streamError = false;
        {
            CGameLogCapture log;
            loaded = Load(c.bytes, 1, &streamError);
            logged = !log.entries().empty();
        }
        EXPECT_EQ(c.read, loaded[0] != nullptr) << c.name;
        EXPECT_EQ(!c.read, streamError) << c.name;
        if (!c.read && std::string(c.name) != "cut" && std::string(c.name) != "huge count") {
            EXPECT_TRUE(logged) << c.name;
        }
        delete loaded[0];
    }
}

} // namespace
