#pragma once

// The catalogue's files held in memory for the fuzz targets: the level list
// and the descriptions by level name, each level's name its own.
#include "Gameplay/Core/Level/ILevelCatalogueSource.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CCatalogueFuzzSource : public ILevelCatalogueSource {
public:
    std::vector<uint8_t> list;
    std::map<std::string, std::vector<uint8_t>> descriptions;

    bool ReadLevelList(std::vector<uint8_t>& text) override {
        text = list;
        return true;
    }
    bool ReadDescription(const std::string& baseName, std::vector<uint8_t>& info) override {
        const auto found = descriptions.find(baseName);
        if (found == descriptions.end())
            return false;
        info = found->second;
        return true;
    }
    void ReadTexts(const std::string& baseName, const std::string& campaignKey, SLevelTexts& texts) override {
        texts.name = baseName;
        texts.campaignFound = !campaignKey.empty();
        texts.campaign = campaignKey;
    }
    bool UsesHighResolution2D() const override { return false; }
};
