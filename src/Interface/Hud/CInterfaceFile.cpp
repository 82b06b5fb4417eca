/*
 * Writes and reads the button layout as a fixed sequence: a version, then the button positions in
 * file order. Save and Load must keep the same order and sizes, because the file holds no tags to
 * tell one position from another. Load stops at the first problem and does not undo the positions
 * it has already applied.
 */
#include "Interface/Hud/CInterfaceFile.h"

#include "Application/Log/CGameLog.h"
#include "Interface/Widgets/CButton.h"

#include "quarn/io/file/IReadFile.h"
#include "quarn/io/file/IWriteFile.h"

#include <cstdint>

namespace {

const char* const ResultNames[] = {
    "ok",               // EIR_OK
    "short file",       // EIR_SHORT
    "version mismatch", // EIR_VERSION
    "no file",          // EIR_NO_FILE
};
static_assert(sizeof(ResultNames) / sizeof(ResultNames[0]) == CInterfaceFile::EIR_COUNT, "one name per result");

// A missing button still takes four bytes; without them the positions behind it would be read into
// the wrong buttons.
bool savePosition(quarn::io::IWriteFile* file, CButton* button) {
    if (button)
        return button->Save(file);
    const unsigned char zero[4] = {0, 0, 0, 0};
    return file->write(zero, sizeof(zero)) == int(sizeof(zero));
}

// A position the file holds but no button takes is skipped over.
bool loadPosition(quarn::io::IReadFile* file, CButton* button) {
    if (button)
        return button->Load(file);
    unsigned char skipped[4];
    return file->read(skipped, sizeof(skipped)) == int(sizeof(skipped));
}

} // namespace

const char* CInterfaceFile::ResultName(E_RESULT result) {
    return result >= 0 && result < EIR_COUNT ? ResultNames[result] : "?";
}

bool CInterfaceFile::Save(quarn::io::IWriteFile* file, const SButtons& buttons) {
    if (!file)
        return false;
    const uint32_t version = VERSION;
    // The version is split by shifts, so the byte order does not depend on the machine: 11 becomes
    // 0B 00 00 00.
    const unsigned char head[4] = {uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16),
                                   uint8_t(version >> 24)};
    if (file->write(head, sizeof(head)) != int(sizeof(head)))
        return false;
    if (!savePosition(file, buttons.skip) || !savePosition(file, buttons.menu) || !savePosition(file, buttons.follow))
        return false;
    // The control schemes' customisation blocks are empty.
    return !buttons.objectives || buttons.objectives->Save(file);
}

CInterfaceFile::E_RESULT CInterfaceFile::Load(quarn::io::IReadFile* file, const SButtons& buttons) {
    if (!file)
        return EIR_NO_FILE;
    unsigned char head[4];
    if (file->read(head, sizeof(head)) != int(sizeof(head))) {
        CGameLog::warning("interface layout: short file, no version");
        return EIR_SHORT;
    }
    // Each byte is widened to unsigned before shifting, as a top byte of 128 or more would
    // overflow a signed int.
    const int32_t version = int32_t(uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                                    uint32_t(head[3]) << 24);
    // Checked before a button is touched, so a refused file leaves the built-in places alone.
    if (version != VERSION) {
        CGameLog::warning("INTERFACE save version mismatch!!! (version %d, not %d)", int(version), int(VERSION));
        return EIR_VERSION;
    }
    CButton* const order[] = {buttons.skip, buttons.menu, buttons.follow};
    for (CButton* button : order)
        if (!loadPosition(file, button)) {
            CGameLog::warning("interface layout: short file, built-in places kept for the rest");
            return EIR_SHORT;
        }
    // A 16-byte file read in a campaign ends here with the first three positions applied. In the
    // other direction, a 20-byte file read without an objectives button gives EIR_OK and its last
    // four bytes stay unread.
    if (buttons.objectives && !buttons.objectives->Load(file)) {
        // A layout last written in a skirmish game.
        CGameLog::log("interface layout: no objectives button place, its built-in one kept");
        return EIR_SHORT;
    }
    return EIR_OK;
}
