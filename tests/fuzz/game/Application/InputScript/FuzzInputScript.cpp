// A test's input script of arbitrary bytes: it is read whole or refused with
// its reason, never held half, and what it holds stays within the bounds a
// script may have.
#include "Application/InputScript/CInputScript.h"

#include "driver/FuzzSeeds.h"
#include "writers/InputScriptWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Seeds one script of mixed steps and one of two overlapping fingers, both made by the writer,
// then parses the input as a script. The target checks the outcome of the parse first and then
// walks the events, trapping on the first broken bound so that the fuzzer reports the input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvwriters::InputScriptWriter road;
    road.Capture("run.wav").After(4, 20000).Wait(1500).Shot("menu.ppm").Tap(160, 222);
    road.After(22, 5000).Drag(100, 100, 600, 400).Key(65).Check("later", "entity[10").Exit();
    kvfuzz::writeSeed("road.txt", road.Text().data(), road.Text().size());
    kvwriters::InputScriptWriter fingers;
    fingers.Down(0, 10, 10).Down(1, 50, 50).Move(1, 80, 90).Up(1, 80, 90).Up(0, 10, 10).Comment("two fingers");
    kvfuzz::writeSeed("fingers.txt", fingers.Text().data(), fingers.Text().size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CInputScript script;
    std::string error;
    // Built with an explicit length, so zero bytes in the input reach the parser instead of ending
    // the text.
    const bool read = script.Parse(std::string(reinterpret_cast<const char*>(data), size), error);
    if (!read && (!error.size() || !script.Events().empty() || !script.Capture().empty()))
        __builtin_trap();
    if (script.Events().size() > CInputScript::MAX_EVENTS)
        __builtin_trap();
    for (const SInputEvent& e : script.Events()) {
        if (e.timeMs < 0 || e.name.size() > CInputScript::MAX_NAME)
            __builtin_trap();
        if ((e.kind == SInputEvent::SHOT || e.kind == SInputEvent::CHECK) && !CInputScript::IsPlainName(e.name))
            __builtin_trap();
        // Both upper limits are inclusive and finger ids start at 0; events of other kinds are not
        // checked for id or position.
        if ((e.kind == SInputEvent::DOWN || e.kind == SInputEvent::MOVE || e.kind == SInputEvent::UP) &&
            (e.id < 0 || e.id > CInputScript::MAX_FINGER || e.x < 0 || e.y < 0 ||
             e.x > CInputScript::MAX_COORDINATE || e.y > CInputScript::MAX_COORDINATE))
            __builtin_trap();
    }
    return 0;
}
