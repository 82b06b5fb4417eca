#pragma once

#include "quarn/core/quarnTypes.h"

#include <vector>

class GlobalStringTable;

// The checks a patch file from a match server passes before the match may
// use it in place of the packaged file. Each logs its reason when it fails.
namespace PatchValidation {

// The game database reader takes every record of the file.
bool checkGameDatabase(const std::vector<quarn::u8>& bytes);
// The string table reader takes the whole table, and every text that is
// used as a format carries exactly the conversions of the packaged text
// of its key (a key the packaged table lacks: none at all). Without a
// packaged table every text must be free of conversions.
bool checkStringTable(const std::vector<quarn::u8>& bytes, const GlobalStringTable* packaged);
// True when both formats hold the same conversions in the same order
// ("%%" is no conversion; flags, width and precision may differ).
bool sameConversions(const char* text, const char* expected);

} // namespace PatchValidation
