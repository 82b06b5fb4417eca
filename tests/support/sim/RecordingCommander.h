#pragma once

#include "support/sim/NamedCommand.h"
#include "support/sim/SimEventLog.h"

#include "Gameplay/Core/Commands/ICommander.h"
#include "Gameplay/Core/Entities/EntityList.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Commander double: hands out named commands for template indices 0 to 2,
// keeps the names of the commands it is given, and logs its calls and its
// deletion.
class RecordingCommander : public ICommander {
public:
    static const char* TemplateName(int index) {
        static const char* const names[] = {"Move", "Attack", "Build"};
        return index >= 0 && index < 3 ? names[index] : nullptr;
    }

    explicit RecordingCommander(SimEventLog& log) : m_log(log) {}
    ~RecordingCommander() override { m_log.Add("delete commander"); }

    void Input(const Command& command, bool local) override {
        m_inputs.push_back(command.GetName());
        m_log.Add(std::string("input ") + command.GetName() + (local ? " local" : " remote"));
    }
    void InputFromPeer(const Command& command, int senderPlayerId) override {
        m_inputs.push_back(command.GetName());
        m_log.Add(std::string("input ") + command.GetName() + " from player " + std::to_string(senderPlayerId));
    }
    Command* New(int templateIndex, unsigned int flags) override {
        const char* name = TemplateName(templateIndex);
        return name ? new NamedCommand(name, flags) : nullptr;
    }
    // The static command of a name in the list of known ones (reset at
    // every call), else null.
    Command* GetStaticCommand(const char* name, quarn::u32 flags) override {
        for (const std::string& known : staticNames) {
            if (known == name) {
                m_static.reset(new NamedCommand(known.c_str(), flags));
                return m_static.get();
            }
        }
        return nullptr;
    }
    // Keeps a copy of the command with the time, logs it and hands it to onExecute.
    void Execute(Command& command, int time) override {
        const NamedCommand& named = static_cast<const NamedCommand&>(command);
        executed.push_back(named);
        executedAt.push_back(time);
        m_log.Add(std::string("execute ") + named.GetName() + " player " + std::to_string(named.GetPlayerId()));
        if (onExecute)
            onExecute(named);
    }
    void SetSelectionList(int index, EntityList* list) override {
        if (index == 0)
            m_selection0 = list;
        else
            m_lists[index] = list;
        m_log.Add("commander selection " + std::to_string(index));
    }
    void Update(quarn::u32 dt) override {
        m_log.Add("commander update");
        if (onUpdate)
            onUpdate(dt);
    }
    void InitMap(const CCommandTables&) override { m_log.Add("commander init map"); }
    void ExecuteStatic(const char* name, quarn::u32 flags, const EntityList& entities) override {
        std::string line = std::string("static ") + name + " " + std::to_string(flags);
        for (int id : entities.GetIds())
            line += " " + std::to_string(id);
        m_log.Add(line);
    }
    EntityList* GetSelectionList(int index) const override {
        if (index == 0)
            return m_selection0;
        const auto found = m_lists.find(index);
        return found == m_lists.end() ? nullptr : found->second;
    }

    // The numbered lists set (kept alive by their owners).
    std::map<int, EntityList*> m_lists;

    std::vector<std::string> m_inputs;
    std::vector<std::string> staticNames = {"Spawn"};
    std::vector<NamedCommand> executed;
    std::vector<int> executedAt;
    // Stands in for what an executed command does to the match.
    std::function<void(const NamedCommand&)> onExecute;
    // Stands in for what the commander's tick does to the entities.
    std::function<void(quarn::u32)> onUpdate;
    EntityList* m_selection0 = nullptr;

private:
    SimEventLog& m_log;
    std::unique_ptr<NamedCommand> m_static;
};
