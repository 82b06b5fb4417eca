#pragma once

#include <string>
#include <vector>

namespace kvwriters {

// The wording of the sample string packs. A string id is its pack's slot
// times 1024 plus its index; the packs and their slots are those the game
// loads: "menu" 1 (from the menu level's package), "MAIN" 2,
// "Achievements" 3, "Interface" 4 and "Help" 5.
//
// English holds every text the screens show. The other languages hold the
// words of the main menu, the prompts, the hints, the language screen and
// the skirmish's units and buildings;
// the game shows the English text where a translation is missing.

// The names of the skirmish's templates, in their order, from this id of
// the "Interface" pack on (a template's name text).
const int FirstSkirmishNameText = 4778;
// The plain sample templates' names, one for each kind of template they
// cycle through (building, resource, unit, turret, aircraft, vehicle,
// headquarters), from this id on.
const int FirstPlainNameText = 4798;

// The slot of a pack, or -1 for a pack the sample set does not know.
int sampleStringSlot(const std::string& pack);

// The English texts of a pack by index, as long as its last text; indices
// no screen uses are empty.
std::vector<std::string> sampleEnglishTexts(const std::string& pack);

// A language's texts of a pack by index ("FR", "DE", "SP", "IT", "JP",
// "BR", "KR", "CH"): as long as its last translated text, empty where the
// English text stands in. English ("EN") gives sampleEnglishTexts.
std::vector<std::string> sampleTexts(const std::string& pack, const std::string& language);

} // namespace kvwriters
