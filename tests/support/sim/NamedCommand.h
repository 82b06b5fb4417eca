#pragma once

#include "Gameplay/Core/Command.h"

#include "quarn/core/quarnTypes.h"

// A command that has a name (static storage, as commands' names are), a
// player, flags and a few integer and position slots, all public.
class NamedCommand : public Command {
public:
    enum { SLOTS = 8 };

    explicit NamedCommand(const char* name, quarn::u32 commandFlags = 0) : flags(commandFlags), m_name(name) {}
    const char* GetName() const override { return m_name; }
    void SetPlayerId(int id) override { playerId = id; }
    int* IntValue(int index) override { return index >= 0 && index < SLOTS ? &ints[index] : nullptr; }
    quarn::core::vector3df* PositionValue(int index) override {
        return index >= 0 && index < SLOTS ? &positions[index] : nullptr;
    }

    quarn::u32 flags;
    int playerId = -1;
    int ints[SLOTS] = {};
    quarn::core::vector3df positions[SLOTS];

private:
    const char* m_name;
};
