#pragma once

#include "Gameplay/Core/Commands/Command.h"
#include "Gameplay/Core/Commands/CommandCatalogue.h"

// One command kind: N is its E_COMMAND_KIND. It adds no state; the name
// binds it to its template, and Execute is the kind's effect.
template <int N>
class ConcreteCommand : public Command {
    static_assert(N >= 0 && N < E_COMMAND_KIND_COUNT, "a command kind");

public:
    ConcreteCommand() {}
    ConcreteCommand(const ConcreteCommand& other) : Command(other) {}

    const char* GetName() const override { return CommandCatalogue::GetName(N); }
    Command* Clone() const override { return new ConcreteCommand<N>(*this); }
    void Execute() override;

    // A new prototype of the kind.
    static Command* Make() { return new ConcreteCommand<N>(); }
};

// A new command of the kind (0 to E_COMMAND_KIND_COUNT - 1); null outside.
Command* MakeConcreteCommand(int kind);
