// The cost of handing touch events to the device, immediately and through
// its queue, beside the baseline of calling the receiver directly. The
// queued batch's run also ticks the timer once, which reads the clock:
// BM_TimerTick is that part alone, so that what the queue itself costs can
// be told apart from it in the same run.

#include "quarn/core/IEventReceiver.h"
#include "quarn/core/Timer.h"
#include "quarn/device/createDevice.h"
#include "quarn/video/driver/EDriverType.h"

#include <benchmark/benchmark.h>

using namespace quarn;

namespace {

class CCountingReceiver : public IEventReceiver {
public:
    bool onEvent(const SEvent& event) override {
        sum += event.PointerInput.X;
        return true;
    }
    s64 sum = 0;
};

SEvent touchAt(s32 x) {
    SEvent event = {};
    event.EventType = EET_POINTER_INPUT_EVENT;
    event.PointerInput.X = x;
    event.PointerInput.Action = EPIE_MOVED;
    return event;
}

// Events per batch: a frame's worth of finger moves and more.
const int Batch = 64;

// One batch each, kept out of line so that an instruction count can be
// taken on exactly this work.
__attribute__((noinline)) void deliverBatchDirectly(IEventReceiver* target) {
    for (int i = 0; i < Batch; ++i)
        benchmark::DoNotOptimize(target->onEvent(touchAt(i)));
}

// The same through the receiver's virtual call, as the device must make it:
// in deliverBatchDirectly the compiler, seeing one receiver class here,
// guesses the target and inlines its body behind a check.
__attribute__((noinline, optimize("no-devirtualize-speculatively"))) void deliverBatchThroughCall(
    IEventReceiver* target) {
    for (int i = 0; i < Batch; ++i)
        benchmark::DoNotOptimize(target->onEvent(touchAt(i)));
}

__attribute__((noinline)) void postBatchImmediately(IDevice* device) {
    for (int i = 0; i < Batch; ++i)
        benchmark::DoNotOptimize(device->postEventFromUser(touchAt(i)));
}

__attribute__((noinline)) void postBatchQueuedThenRun(IDevice* device) {
    for (int i = 0; i < Batch; ++i)
        device->postEventFromUser(touchAt(i), true);
    benchmark::DoNotOptimize(device->run());
}

// Batches handed to one receiver by deliver.
template <void (*Deliver)(IEventReceiver*)> void deliverToReceiver(benchmark::State& state) {
    CCountingReceiver receiver;
    IEventReceiver* target = &receiver;
    benchmark::DoNotOptimize(target);
    for (auto _ : state)
        Deliver(target);
    benchmark::DoNotOptimize(receiver.sum);
    state.SetItemsProcessed(state.iterations() * Batch);
}

void BM_ReceiverDirectly(benchmark::State& state) { deliverToReceiver<deliverBatchDirectly>(state); }
BENCHMARK(BM_ReceiverDirectly);

void BM_ReceiverThroughCall(benchmark::State& state) { deliverToReceiver<deliverBatchThroughCall>(state); }
BENCHMARK(BM_ReceiverThroughCall);

void BM_PostImmediate(benchmark::State& state) {
    CCountingReceiver receiver;
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<s32>(1024, 600), 16, false, false, false,
                                   &receiver);
    for (auto _ : state)
        postBatchImmediately(device);
    benchmark::DoNotOptimize(receiver.sum);
    state.SetItemsProcessed(state.iterations() * Batch);
    device->drop();
}
BENCHMARK(BM_PostImmediate);

// Queued, then delivered by run (which also ticks the timer once).
void BM_PostQueuedThenRun(benchmark::State& state) {
    CCountingReceiver receiver;
    IDevice* device = createDevice(video::EDT_NULL, core::dimension2d<s32>(1024, 600), 16, false, false, false,
                                   &receiver);
    for (auto _ : state)
        postBatchQueuedThenRun(device);
    benchmark::DoNotOptimize(receiver.sum);
    state.SetItemsProcessed(state.iterations() * Batch);
    device->drop();
}
BENCHMARK(BM_PostQueuedThenRun);

// The one clock read of a run, as run makes it.
void BM_TimerTick(benchmark::State& state) {
    for (auto _ : state)
        os::Timer::tick();
    benchmark::DoNotOptimize(os::Timer::getTime());
}
BENCHMARK(BM_TimerTick);

} // namespace
