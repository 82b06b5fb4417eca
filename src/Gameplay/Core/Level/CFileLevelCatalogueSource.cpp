/*
 * Reads the level catalogue's files and texts through the game's file system. ReadDescription
 * mounts a level's package and leaves it mounted, because ReadTexts still has to read the string
 * pack; ReadTexts unmounts it last, so the two run in that order for each level. The static
 * helpers keep no state of their own, and m_mounted is all that passes between the two calls.
 */
#include "Gameplay/Core/Level/CFileLevelCatalogueSource.h"

#include "Application/Data/CStrings.h"
#include "Application/Data/StringManager.h"
#include "Application/Log/CGameLog.h"
#include "Quarn/Io/CCustomFileSystem.h"

#include "quarn/io/file/IReadFile.h"

#include <climits>

namespace {

const char* const LEVEL_LIST = "levels.txt";
const char* const LOADING_TEXT = "STR_LEVEL_LOAD";

// Drops the file's reference when it goes out of scope.
struct SOpenFile {
    explicit SOpenFile(quarn::io::IReadFile* opened) : file(opened) {}
    ~SOpenFile() {
        if (file)
            file->drop();
    }
    // A copy would drop the same reference a second time.
    SOpenFile(const SOpenFile&) = delete;
    SOpenFile& operator=(const SOpenFile&) = delete;
    quarn::io::IReadFile* file;
};

// The text of the string of the name; found false when no pack has it.
std::string textOf(const StringManager& strings, const std::string& name, bool& found) {
    // An empty name counts as not found without a lookup.
    const int id = name.empty() ? -1 : strings.GetStringIdFromName(name.c_str());
    found = id >= 0;
    return found ? std::string(strings.GetString(id)) : std::string();
}

} // namespace

CFileLevelCatalogueSource::CFileLevelCatalogueSource(CCustomFileSystem& files, StringManager& strings,
                                                     const std::string& languageSuffix, bool highResolution2D)
    : m_files(files), m_strings(strings), m_languageSuffix(languageSuffix), m_highResolution2D(highResolution2D) {}

bool CFileLevelCatalogueSource::ReadFile(CCustomFileSystem& files, const std::string& name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    SOpenFile open(files.createAndOpenFile(name.c_str()));
    if (!open.file)
        return false;
    const long size = open.file->getSize();
    // The read below takes an unsigned count and compares an int, so a size beyond INT_MAX could
    // not be checked.
    if (size < 0 || size > long(INT_MAX)) {
        CGameLog::error("%s: a size of %ld cannot be read", name.c_str(), size);
        return false;
    }
    bytes.resize(size_t(size));
    // An empty file succeeds with no bytes; a short read is a failure and leaves the vector empty.
    if (size > 0 && open.file->read(bytes.data(), unsigned(size)) != int(size)) {
        CGameLog::error("%s cannot be read whole", name.c_str());
        bytes.clear();
        return false;
    }
    return true;
}

bool CFileLevelCatalogueSource::MountPackage(CCustomFileSystem& files, const std::string& package) {
    // The existence test comes first, so a missing package is never handed to the archive loader.
    return files.existFile(package.c_str()) && files.addCustomPakArchive(package.c_str(), true, true);
}

bool CFileLevelCatalogueSource::LoadStringPack(CCustomFileSystem& files, StringManager& strings, int slot,
                                               const std::string& pack, const std::string& languageSuffix) {
    CStrings* target = strings.CreateStringPack(slot);
    if (!target)
        return false;
    SOpenFile texts(files.createAndOpenFile((pack + languageSuffix + ".bin").c_str()));
    SOpenFile offsets(files.createAndOpenFile((pack + languageSuffix + ".off").c_str()));
    // Texts and offsets are needed together: one without the other counts as a pack that cannot be
    // read.
    if (!texts.file || !offsets.file) {
        CGameLog::error("String pack %s%s cannot be read; its texts stay empty", pack.c_str(), languageSuffix.c_str());
        target->FreeMemory();
        return false;
    }
    if (target->LoadStringPack(texts.file, offsets.file) != 0) {
        CGameLog::error("String pack %s%s refused", pack.c_str(), languageSuffix.c_str());
        return false;
    }
    // The name map is optional; without it the pack still counts as loaded.
    SOpenFile names(files.createAndOpenFile((pack + "_map.bin").c_str()));
    if (names.file)
        target->LoadStringMap(names.file);
    return true;
}

bool CFileLevelCatalogueSource::ReadLevelList(std::vector<uint8_t>& text) { return ReadFile(m_files, LEVEL_LIST, text); }

bool CFileLevelCatalogueSource::ReadDescription(const std::string& baseName, std::vector<uint8_t>& info) {
    const std::string package = baseName + ".gla";
    // Stays empty when nothing was mounted, which tells ReadTexts that there is no archive to
    // remove.
    m_mounted = MountPackage(m_files, package) ? package : std::string();
    return ReadFile(m_files, baseName + ".info", info);
}

void CFileLevelCatalogueSource::ReadTexts(const std::string& baseName, const std::string& campaignKey,
                                          SLevelTexts& texts) {
    if (LoadStringPack(m_files, m_strings, LEVEL_STRING_SLOT, baseName, m_languageSuffix)) {
        const CStrings* pack = m_strings.GetStringPack(LEVEL_STRING_SLOT);
        // String 0 of a level's pack is the level's name; a null text becomes an empty one.
        const char* name = pack ? pack->GetString(0) : nullptr;
        texts.name = name ? name : "";
    }
    texts.campaign = textOf(m_strings, campaignKey, texts.campaignFound);
    texts.loading = textOf(m_strings, LOADING_TEXT, texts.loadingFound);
    if (!m_mounted.empty())
        m_files.removeFileArchive(m_mounted.c_str());
    m_mounted.clear();
}
