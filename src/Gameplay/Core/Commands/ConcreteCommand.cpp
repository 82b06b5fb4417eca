#include "Gameplay/Core/Commands/ConcreteCommand.h"

#include "Gameplay/Core/Commands/CommandEffects.h"
#include "Gameplay/Core/Match/Game.h"
#include "Gameplay/Core/Match/MatchTally.h"

#include <array>
#include <utility>

// Every kind runs the effect the table gives it, on the match it belongs to.
// A kind whose effect has not been written changes nothing when it runs:
// its commands are still carried, queued, saved and sent like the others.
template <int N>
void ConcreteCommand<N>::Execute() {
    const CommandEffect effect = GetCommandEffect(N);
    if (!effect || !Game::s_game)
        return;
    MatchTally::Current().Count(MatchTally::COMMAND_KIND, N);
    effect(*this, *Game::s_game);
}

namespace {

typedef Command* (*MakeFunction)();

template <int... N>
constexpr std::array<MakeFunction, sizeof...(N)> MakeTable(std::integer_sequence<int, N...>) {
    return {{&ConcreteCommand<N>::Make...}};
}

const std::array<MakeFunction, E_COMMAND_KIND_COUNT> s_make =
    MakeTable(std::make_integer_sequence<int, E_COMMAND_KIND_COUNT>());

} // namespace

Command* MakeConcreteCommand(int kind) {
    return kind >= 0 && kind < E_COMMAND_KIND_COUNT ? s_make[(size_t)kind]() : nullptr;
}
