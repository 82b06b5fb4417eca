#pragma once

#include "support/sim/NamedCommand.h"
#include "support/sim/SimEventLog.h"

#include "Gameplay/Core/EntityList.h"
#include "Gameplay/Core/ICommander.h"

#include <map>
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
    Command* New(int templateIndex, unsigned int) override {
        const char* name = TemplateName(templateIndex);
        return name ? new NamedCommand(name) : nullptr;
    }
    void SetSelectionList(int index, EntityList* list) override {
        if (index == 0)
            m_selection0 = list;
        else
            m_lists[index] = list;
        m_log.Add("commander selection " + std::to_string(index));
    }
    void Update(quarn::u32) override { m_log.Add("commander update"); }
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
    EntityList* m_selection0 = nullptr;

private:
    SimEventLog& m_log;
};
