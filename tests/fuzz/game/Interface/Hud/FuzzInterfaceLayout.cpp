// The player's button layout file "interface.dat" of arbitrary bytes, read
// into a skirmish's and a campaign's buttons: a layout of another version
// moves no button, a short one moves those it holds whole, and nothing is
// read past the file.
#include "Interface/Hud/CLevelInterfaceControl.h"
#include "Interface/Widgets/CButton.h"

#include "driver/FuzzSeeds.h"
#include "writers/InterfaceFileWriter.h"

#include "quarn/io/file/IReadFile.h"
#include "quarn/io/fileFactories.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvwriters::SInterfaceLayout layout = kvwriters::DefaultInterfaceLayout(1024, 600, false);
    kvfuzz::writeSeed("skirmish.bin", kvwriters::WriteInterfaceLayout(layout));
    layout = kvwriters::DefaultInterfaceLayout(800, 480, true);
    kvfuzz::writeSeed("campaign.bin", kvwriters::WriteInterfaceLayout(layout));
    layout.version = 10;
    kvfuzz::writeSeed("old.bin", kvwriters::WriteInterfaceLayout(layout));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool campaign : {false, true}) {
        CLevelInterfaceControl::SSetup setup;
        setup.campaign = campaign;
        CLevelInterfaceControl control(setup);
        const int before = control.GetSkipButton()->GetPosX();
        quarn::io::IReadFile* file = quarn::io::createMemoryReadFile(data, long(size), "interface.dat", false);
        const int result = control.LoadInterface(file);
        file->drop();
        if (result == 0 && control.GetSkipButton()->GetPosX() != before)
            __builtin_trap();
        if (size < 8 && control.GetSkipButton()->GetPosX() != before)
            __builtin_trap();
    }
    return 0;
}
