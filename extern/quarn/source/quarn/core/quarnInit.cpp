#include "quarn/core/quarnInit.h"

namespace quarn {

namespace core {
// Defined beside the heaps' steps; reading them here links those steps into
// every program that starts the engine.
extern const int SharedStringHeapStep;
extern const int ProcessBufferHeapStep;
} // namespace core

s32 InitializationCount = 0;

InitStepList& getInitializationSteps() {
    static InitStepList steps;
    return steps;
}

int registerInitStep(InitStepFunction step) {
    InitStepList& steps = getInitializationSteps();
    steps.push_back(step);
    return (int)steps.size();
}

bool init() {
    volatile int linked = core::SharedStringHeapStep + core::ProcessBufferHeapStep;
    (void)linked;
    if (InitializationCount == 0) {
        // Index loop: a step may register further steps.
        InitStepList& steps = getInitializationSteps();
        for (std::size_t i = 0; i < steps.size(); ++i)
            steps[i](true);
    }
    return ++InitializationCount == 1;
}

bool exit() {
    if (--InitializationCount != 0)
        return false;
    InitStepList& steps = getInitializationSteps();
    for (std::size_t i = steps.size(); i > 0; --i)
        steps[i - 1](false);
    return true;
}

} // namespace quarn
