#include "Gameplay/Core/Commands/ConcreteCommand.h"

#include <array>
#include <utility>

// A kind whose effect has not been written changes nothing when it runs:
// its commands are still carried, queued, saved and sent like the others.
template <int N>
void ConcreteCommand<N>::Execute() {}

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
