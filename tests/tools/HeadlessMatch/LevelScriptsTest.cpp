#include "headlessmatch/CHeadlessLevelServices.h"
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/CGameObject.h"
#include "Gameplay/Core/Components/CRecordComponent.h"
#include "Gameplay/Core/Components/CTriggerComponent.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Gameplay/Core/Components/ITriggerHost.h"
#include "Gameplay/Core/Level/CLevel.h"
#include "Gameplay/Script/CLuaScriptManager.h"
#include "support/CGameLogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using vector3df = CGameObject::vector3df;

// Compiles Lua source with our own luac; the chunk's bytes, header included.
std::string compileChunk(const std::string& source) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kv_levelscripts_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "trigger.lua") << source;
    const std::string command = std::string(KV_LUAC) + " -s -o " + (dir / "trigger.luac").string() + " " +
                                (dir / "trigger.lua").string();
    const bool compiled = std::system(command.c_str()) == 0;
    std::ifstream in(dir / "trigger.luac", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    EXPECT_TRUE(compiled) << command;
    return bytes;
}

// The camera and the clock of a match, with the script calls going to the
// level, as the level itself passes them on to its services.
class CameraHost : public ITriggerHost {
public:
    explicit CameraHost(CLevel& level) : m_level(level) {}
    int GetGameTime() const override { return time; }
    void ParseEntityList(const std::string&, std::vector<int>& ids) const override { ids.clear(); }
    bool GetEntityBox(int, CGameObject::AABB&) const override { return false; }
    bool GetCamera(CGameObject::AABB& box, vector3df& from, vector3df& to) const override {
        box.minimum = box.maximum = camera;
        from = to = camera;
        return true;
    }
    bool LoadScriptChunk(const std::string& chunk, const char* name) override {
        return m_level.LoadScriptChunk(chunk, name);
    }
    int GetScriptFunction(const std::string& name) override { return m_level.GetScriptFunction(name); }
    void StartScriptFunction(int reference, int argument, bool singleInstance) override {
        m_level.StartScriptFunction(reference, argument, singleInstance);
    }

    int time = 0;
    vector3df camera;

private:
    CLevel& m_level;
};

// A level on the headless services (which create the script host with the
// level) and camera trigger 7 on the box (-10, -10, -10) to (10, 10, 10)
// carrying a compiled chunk.
class LevelScriptsTest : public ::testing::Test {
protected:
    LevelScriptsTest() : services(std::vector<unsigned char>()) {}
    void SetUp() override {
        level = CLevel::CreateLevel(&services);
        host.reset(new CameraHost(*level));
        CTriggerComponent::SetHost(host.get());
    }
    void TearDown() override {
        CTriggerComponent::SetHost(level);
        delete level;
    }
    CTriggerComponent* addTrigger(const std::string& chunk) {
        using namespace ComponentField;
        record.SetInt(TRIGGER_ID, 7);
        record.SetBool(TRIGGER_START_ACTIVE, true);
        record.SetString(TRIGGER_SCRIPT, chunk);
        for (int axis = 0; axis < 3; ++axis)
            box.SetFloat(axis, 20.f);
        object.AddComponent(new CRecordComponent(ECT_BUILTIN_BOX, &object, &box));
        CTriggerComponent* trigger = new CTriggerComponent(&object, &record);
        object.AddComponent(trigger);
        trigger->Load(nullptr);
        trigger->Init();
        return trigger;
    }
    // One tick as the level runs it: the triggers, then the script threads.
    void tick(CTriggerComponent& trigger, int at) {
        host->time = at;
        trigger.Update(66);
        services.UpdateScript(66);
    }
    CLuaScriptManager& scripts() { return *services.GetScriptHost(); }

    CHeadlessLevelServices services;
    CLevel* level = nullptr;
    std::unique_ptr<CameraHost> host;
    CComponentTemplate record{ECT_TRIGGER}, box{ECT_BUILTIN_BOX};
    CGameObject object;
};

// The chunk defines two of the four callbacks: those run when the trigger
// fires, with the trigger's argument, a while-callback once at a time; the
// two it lacks are refused by name.
TEST_F(LevelScriptsTest, TriggerCallbacksRunTheChunksFunctions) {
    const std::string chunk = compileChunk("function Obj7_WhileIn() inside = (inside or 0) + 1; Wait(1000) end\n"
                                           "function Obj7_WhileOut() outside = TriggerEntity end\n"
                                           "Obj7_OnEnter = 5\n");
    ASSERT_GT(chunk.size(), (size_t)CLuaScriptManager::kHeaderSize);
    ASSERT_NE(services.GetScriptHost(), nullptr);
    CGameLogCapture log;
    CTriggerComponent* trigger = addTrigger(chunk);
    EXPECT_TRUE(log.contains("the function \"Obj7_OnExit\" is not defined", quarn::ELL_ERROR));
    EXPECT_TRUE(log.contains("the function \"Obj7_OnEnter\" is not defined", quarn::ELL_ERROR));
    EXPECT_FALSE(log.contains("Obj7_WhileIn"));
    EXPECT_FALSE(log.contains("Obj7_WhileOut"));

    host->camera = vector3df(0.f, 0.f, 0.f);
    tick(*trigger, 0);
    EXPECT_EQ(1, scripts().GetGlobalInt("inside"));
    tick(*trigger, 66); // still waiting: not started again
    EXPECT_EQ(1, scripts().GetGlobalInt("inside"));
    EXPECT_EQ(0, scripts().GetGlobalInt("outside"));

    host->camera = vector3df(50.f, 0.f, 0.f);
    tick(*trigger, 132);
    EXPECT_EQ(-1, scripts().GetGlobalInt("outside"));
}

// Chunks come with or without our header; anything else is refused, and
// the level's services refuse every call once the host is gone.
TEST_F(LevelScriptsTest, ChunksLoadWithOrWithoutTheirHeader) {
    const std::string chunk = compileChunk("loaded = (loaded or 0) + 1\n");
    EXPECT_TRUE(level->LoadScriptChunk(chunk, "whole"));
    EXPECT_TRUE(level->LoadScriptChunk(chunk.substr(CLuaScriptManager::kHeaderSize), "bare"));
    EXPECT_EQ(2, scripts().GetGlobalInt("loaded"));
    CGameLogCapture log;
    EXPECT_FALSE(level->LoadScriptChunk("loaded = 10", "text"));
    EXPECT_FALSE(level->LoadScriptChunk(chunk.substr(0, chunk.size() / 2), "cut"));
    EXPECT_TRUE(log.contains("\"text\"", quarn::ELL_ERROR));
    EXPECT_TRUE(log.contains("\"cut\"", quarn::ELL_ERROR));
    EXPECT_EQ(2, scripts().GetGlobalInt("loaded"));

    services.DestroyScriptHost();
    EXPECT_FALSE(level->LoadScriptChunk(chunk, "whole"));
    EXPECT_EQ(-1, level->GetScriptFunction("print"));
}

} // namespace
