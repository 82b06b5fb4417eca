#include "EngineFixture.h"

#include "corva/PriorityBankManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace corva;

namespace {

// Emitters without a voice: enough for the banks, which read the priority,
// the in-bank flag and whether the emitter plays, and stop their victims.
struct SBankFixture {
    std::vector<std::unique_ptr<EmitterObj>> emitters;

    EmitterObj* make(int priority) {
        emitters.emplace_back(new EmitterObj(priority, 0, 0, nullptr, nullptr, nullptr, DataHandle()));
        emitters.back()->Play(0.0f); // requested to play: counts as playing
        return emitters.back().get();
    }
    // Admits like the engine's Play: the flag is set on success.
    bool add(PriorityBankManager& banks, EmitterObj* emitter) {
        const bool admitted = banks.AddEmitter(0, emitter);
        emitter->SetInBank(admitted);
        return admitted;
    }
};

std::vector<EmitterObj*> contents(PriorityBankManager& banks) {
    std::vector<EmitterObj*> elements;
    for (int i = 0; i < banks.GetElementCount(0); ++i)
        elements.push_back(banks.GetElement(0, i));
    return elements;
}

// A full bank refuses the new emitter or steals, by its behaviour: the
// elements' priorities in admission order, the new one's, and which element
// (if any) is stolen.
TEST(PriorityBankTest, FullBanksStealByBehaviour) {
    struct SCase {
        const char* name;
        PriorityBankBehavior behavior;
        std::vector<int> priorities;
        int incoming;
        int victim; // index among the elements; -1: refused
    };
    const SCase cases[] = {
        {"oldest goes", PBB_STEAL_OLDEST, {0, 0}, 0, 0},
        {"lowest below the new one", PBB_STEAL_LOWEST_PRIORITY, {5, 3, 3}, 4, 1},
        {"an equal one is safe from behaviour 1", PBB_STEAL_LOWEST_PRIORITY, {5, 3, 3}, 3, -1},
        {"behaviour 2 takes the oldest equal", PBB_STEAL_LOWEST_OR_OLDEST_SAME, {5, 3, 3}, 3, 1},
        {"behaviour 2 among equals", PBB_STEAL_LOWEST_OR_OLDEST_SAME, {5, 5}, 5, 0},
        {"behaviour 2 prefers the lowest", PBB_STEAL_LOWEST_OR_OLDEST_SAME, {3, 5, 2, 2}, 5, 2},
        {"refusing bank", PBB_REFUSE, {1, 1}, 9, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SBankFixture fixture;
        PriorityBankManager banks(PriorityBankManager::ENGINE_BANK_COUNT);
        ASSERT_TRUE(banks.SetPriorityBank(0, -100, static_cast<int>(c.priorities.size()), c.behavior));
        std::vector<EmitterObj*> before;
        for (int priority : c.priorities) {
            before.push_back(fixture.make(priority));
            ASSERT_TRUE(fixture.add(banks, before.back()));
        }
        EmitterObj* incoming = fixture.make(c.incoming);
        EXPECT_EQ(fixture.add(banks, incoming), c.victim >= 0);
        std::vector<EmitterObj*> expected = before;
        if (c.victim >= 0) {
            EmitterObj* stolen = before[static_cast<std::size_t>(c.victim)];
            EXPECT_FALSE(stolen->IsInBank());
            EXPECT_FALSE(stolen->IsPlaying()) << "stopped at once";
            EXPECT_EQ(stolen->GetStatus(), EmitterObj::ES_STOPPED);
            expected.erase(expected.begin() + c.victim);
            expected.push_back(incoming);
        }
        EXPECT_EQ(contents(banks), expected);
        for (EmitterObj* kept : expected)
            EXPECT_TRUE(kept->IsPlaying());
    }
}

// Admission rules that do not depend on stealing.
TEST(PriorityBankTest, AdmissionRules) {
    Console::DestroyInstance();
    SBankFixture fixture;
    PriorityBankManager banks(PriorityBankManager::ENGINE_BANK_COUNT);
    ASSERT_TRUE(banks.SetPriorityBank(0, 10, 4, PBB_STEAL_OLDEST));
    EXPECT_FALSE(fixture.add(banks, fixture.make(9))) << "below the minimum, even when empty";

    EmitterObj* member = fixture.make(10);
    ASSERT_TRUE(fixture.add(banks, member));
    EXPECT_FALSE(banks.AddEmitter(0, member)) << "already in a bank";
    EXPECT_FALSE(banks.AddEmitter(12, fixture.make(50)));

    // A paused (no longer playing) emitter leaves its bank with the next update.
    member->Pause(0.0f);
    banks.Update();
    EXPECT_EQ(banks.GetElementCount(0), 0);
    EXPECT_FALSE(member->IsInBank());

    EXPECT_FALSE(banks.SetPriorityBank(12, 0, 1, PBB_REFUSE));
    EXPECT_FALSE(banks.SetPriorityBank(-1, 0, 1, PBB_REFUSE));
    const std::string text = corvatest::consoleText();
    EXPECT_NE(text.find("[CORVA W3] Failed to add emitter to bank 0, emitter already in a bank\n"), std::string::npos);
    EXPECT_NE(text.find("[CORVA W2] SetPriorityBank : Priority bank 12 not defined\n"), std::string::npos);
    EXPECT_NE(text.find("[CORVA W2] SetPriorityBank : Invalid priority bank id : -1\n"), std::string::npos);
    Console::DestroyInstance();
}

class EngineBankTest : public corvatest::EngineFixture {};

// Through the engine: playing a playing emitter takes it out and back in at
// the end (the count stays) and restarts it; a refused one is stopped.
TEST_F(EngineBankTest, PlayAgainRestartsAndARefusalStops) {
    m_engine->SetPriorityBank(1, 0, 2, PBB_REFUSE);
    DataHandle source = loadRaw(2, 48000);
    m_engine->SetPriorityBankId(source, 1);
    EmitterHandle first = playing(source);
    EmitterHandle second = playing(source);
    PriorityBankManager& banks = internal().Emitters().Banks();
    ASSERT_EQ(banks.GetElementCount(1), 2);
    EmitterObj* firstObject = banks.GetElement(1, 0);

    for (int i = 0; i < 4; ++i) {
        pass();
        m_engine->StepOutput();
    }
    ASSERT_GT(m_engine->GetPlayCursor(first), 0.0f);
    m_engine->Play(first, true, 0.0f);
    EXPECT_EQ(banks.GetElementCount(1), 2);
    EXPECT_EQ(banks.GetElement(1, 1), firstObject) << "admitted again at the end";
    pass(); // the reset
    pass();
    EXPECT_EQ(m_engine->GetPlayCursor(first), 0.0f) << "restarted";

    EmitterHandle third = m_engine->CreateEmitter(source, 0, nullptr);
    m_engine->Play(third, false, 0.0f);
    pass();
    EXPECT_FALSE(m_engine->IsPlaying(third));
    EXPECT_EQ(banks.GetElementCount(1), 2);
    third = EmitterHandle();
    pass();
    EmitterHandle all[4];
    EXPECT_EQ(m_engine->GetAllEmitters(all, 4), 2) << "the refused emitter is gone once unreferenced";

    m_engine->Stop(second, 0.0f);
    EXPECT_EQ(banks.GetElementCount(1), 1) << "Stop leaves the bank at once";
}

} // namespace
