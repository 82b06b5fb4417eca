#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What building the level catalogue needs from the application: the files
// (the level list, and each level's description inside its own package,
// mounted while it is read) and the texts of the level's string pack.
class ILevelCatalogueSource {
public:
    struct SLevelTexts {
        // String 0 of the level's pack.
        std::string name;
        // The text the campaign key names; found false when none.
        bool campaignFound = false;
        std::string campaign;
        // The text named "STR_LEVEL_LOAD".
        bool loadingFound = false;
        std::string loading;
    };

    virtual ~ILevelCatalogueSource() {}
    // The whole of "levels.txt"; false when it cannot be read.
    virtual bool ReadLevelList(std::vector<uint8_t>& text) = 0;
    // Mounts N ".gla" and reads N ".info" whole; false when it cannot be
    // read. ReadTexts follows for the same level in every case.
    virtual bool ReadDescription(const std::string& baseName, std::vector<uint8_t>& info) = 0;
    // Loads string pack N, fills the texts (the campaign key may be empty,
    // naming nothing) and unmounts the package.
    virtual void ReadTexts(const std::string& baseName, const std::string& campaignKey, SLevelTexts& texts) = 0;
    // Whether menu backgrounds use the high-resolution images.
    virtual bool UsesHighResolution2D() const = 0;
};
