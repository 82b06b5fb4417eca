#pragma once

class CButton;

namespace quarn {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io
} // namespace quarn

// The player's customised button positions, "interface.dat" in the
// writable data folder. Little-endian throughout:
//   0  s32 version (11)
//   4  skip button x, y      (s16 each, the button's position point)
//   8  menu button x, y
//   12 follow button x, y
//      the current control scheme's block, then scheme 1's and scheme 2's
//      (both schemes keep no customisation: empty)
//   16 objectives button x, y (campaign games only)
// so a skirmish file is 16 bytes and a campaign file 20. Main thread.
class CInterfaceFile {
public:
    enum { VERSION = 11, SKIRMISH_BYTES = 16, CAMPAIGN_BYTES = 20 };
    enum E_RESULT {
        EIR_OK = 0,
        // Ended before a position it should hold; the positions before it
        // were applied, the rest keep their built-in places.
        EIR_SHORT,
        // Another layout version: nothing applied.
        EIR_VERSION,
        EIR_NO_FILE,
        EIR_COUNT
    };
    static const char* ResultName(E_RESULT result);

    // The buttons in file order; objectives null outside a campaign.
    struct SButtons {
        CButton* skip = nullptr;
        CButton* menu = nullptr;
        CButton* follow = nullptr;
        CButton* objectives = nullptr;
    };

    // Writes the layout; false on a failed write. Buttons that do not exist
    // write their place as (0, 0) so the file keeps its layout.
    static bool Save(quarn::io::IWriteFile* file, const SButtons& buttons);
    // Reads a layout, moving the buttons (SetPosX, SetPosY); every refusal
    // is logged with its reason.
    static E_RESULT Load(quarn::io::IReadFile* file, const SButtons& buttons);
};
