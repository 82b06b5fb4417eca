#pragma once

#include "Gameplay/Core/Level/ILevelCatalogueSource.h"

#include <string>
#include <vector>

class CCustomFileSystem;
class StringManager;

// The level catalogue's files through the game's file system: "levels.txt",
// each level's package N ".gla" (mounted while its description and string
// pack are read when the file system has it; loose files serve otherwise),
// its description N ".info" and its string pack, loaded into the level's
// string slot. A string pack N is the texts N + language suffix ".bin", the
// offsets N + suffix ".off" and the names N "_map.bin".
//
// The same pieces load a level: LoadStringPack gives a level chosen from the
// catalogue its own texts while it loads.
class CFileLevelCatalogueSource : public ILevelCatalogueSource {
public:
    // The slot the level's own string pack takes.
    enum { LEVEL_STRING_SLOT = 0 };

    // Both are borrowed for the source's life.
    CFileLevelCatalogueSource(CCustomFileSystem& files, StringManager& strings, const std::string& languageSuffix,
                              bool highResolution2D = false);

    bool ReadLevelList(std::vector<uint8_t>& text) override;
    bool ReadDescription(const std::string& baseName, std::vector<uint8_t>& info) override;
    void ReadTexts(const std::string& baseName, const std::string& campaignKey, SLevelTexts& texts) override;
    bool UsesHighResolution2D() const override { return m_highResolution2D; }

    // Reads the file whole; false when the file system finds none.
    static bool ReadFile(CCustomFileSystem& files, const std::string& name, std::vector<uint8_t>& bytes);
    // Mounts the package when the file system finds it; true when mounted.
    static bool MountPackage(CCustomFileSystem& files, const std::string& package);
    // Loads string pack N into the slot (names included); false, logged,
    // when its texts cannot be read.
    static bool LoadStringPack(CCustomFileSystem& files, StringManager& strings, int slot, const std::string& pack,
                               const std::string& languageSuffix);

private:
    CCustomFileSystem& m_files;
    StringManager& m_strings;
    std::string m_languageSuffix;
    bool m_highResolution2D;
    // The package ReadDescription mounted, for ReadTexts to unmount.
    std::string m_mounted;
};
