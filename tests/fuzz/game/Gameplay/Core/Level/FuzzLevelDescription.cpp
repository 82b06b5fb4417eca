// A level description (".info") of arbitrary contents read into the level
// catalogue, as the only level of "levels.txt".
#include "CatalogueFuzzSource.h"
#include "Gameplay/Core/Level/CLevelCatalogue.h"
#include "writers/LevelDescriptionWriter.h"

#include "driver/FuzzSeeds.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvwriters::SLevelDescription campaign;
    campaign.levelNumber = 3, campaign.script = "chunk", campaign.campaign = true, campaign.campaignKey = "STR_C1";
    kvfuzz::writeSeed("campaign.info", kvwriters::WriteLevelDescription(campaign));
    kvwriters::SLevelDescription skirmish;
    skirmish.environment = 0, skirmish.customEnvironment = "Moon", skirmish.playerCount = 4;
    skirmish.skirmish = skirmish.multiplayer = skirmish.unlocked = true, skirmish.music = "theme";
    kvfuzz::writeSeed("skirmish.info", kvwriters::WriteLevelDescription(skirmish));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCatalogueFuzzSource source;
    const char list[] = "fuzz\n";
    // sizeof counts the terminating zero of the literal, so one is taken off and the list holds
    // the five bytes of "fuzz" and its line feed.
    source.list.assign(list, list + sizeof(list) - 1);
    source.descriptions["fuzz"].assign(data, data + size);
    CLevelCatalogue catalogue;
    // The list names one level and its description can be read, so the catalogue must hold exactly
    // one entry whatever bytes the description has, an empty input included.
    if (!catalogue.InitLevelInfo(source) || catalogue.GetCount() != 1)
        __builtin_trap();
    const LevelInfo& level = *catalogue.GetLevelInfo(0);
    // The file name has to come from the list entry, not from the description. The environment has
    // to be a valid index into ENV_NAME; the cast to int keeps that comparison signed.
    if (level.levelFile != "fuzz.lvc" || level.environment < 0 ||
        level.environment >= int(sizeof(CLevelCatalogue::ENV_NAME) / sizeof(CLevelCatalogue::ENV_NAME[0])))
        __builtin_trap();
    return 0;
}
