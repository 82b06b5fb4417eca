#pragma once

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandParamType.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"

#include "quarn/core/quarnTypes.h"

#include <string>
#include <utility>
#include <vector>

// A command of a given name (static storage, as commands' names are) for
// the recording commander. Its parameters follow one shared template: an
// int (a unit template) then two positions, as the immediate spawn fills
// them.
class NamedCommand : public Command {
public:
    explicit NamedCommand(const char* name, quarn::u32 commandFlags = 0) : m_name(name) {
        SetFlags(commandFlags);
        Params().Init(std::string(name) == "BurnCollision" ? &BurnTemplate() : &Template());
    }
    NamedCommand(const NamedCommand& other) : Command(other), m_name(other.m_name) {}

    const char* GetName() const override { return m_name; }
    Command* Clone() const override { return new NamedCommand(*this); }
    void Execute() override {}

    int Int(int index) const {
        const int32_t* value = Params().IntValue(index);
        return value ? *value : 0;
    }
    quarn::core::vector3df Position(int index) const {
        const quarn::core::vector3df* value = Params().PositionValue(index);
        return value ? *value : quarn::core::vector3df();
    }

    static const SCommandTemplate& Template() {
        static const SCommandTemplate shared = makeTemplate(
            "Named", {CommandParamType::TEMPLATE, CommandParamType::POSITION, CommandParamType::POSITION});
        return shared;
    }
    // The burn command's own order: a corner, the value, the other corner.
    static const SCommandTemplate& BurnTemplate() {
        static const SCommandTemplate shared = makeTemplate(
            "BurnCollision", {CommandParamType::POSITION, CommandParamType::INTEGER, CommandParamType::POSITION});
        return shared;
    }

private:
    static SCommandTemplate makeTemplate(const char* name, std::vector<uint8_t> types) {
        SCommandTemplate t;
        t.name = name;
        t.paramTypes.assign(types.begin(), types.end());
        t.defaults.resize(t.paramTypes.size());
        return t;
    }

    const char* m_name;
};
