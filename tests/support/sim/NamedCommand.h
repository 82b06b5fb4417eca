#pragma once

#include "Gameplay/Core/Command.h"

// A command that only has a name (static storage, as commands' names are).
class NamedCommand : public Command {
public:
    explicit NamedCommand(const char* name) : m_name(name) {}
    const char* GetName() const override { return m_name; }

private:
    const char* m_name;
};
