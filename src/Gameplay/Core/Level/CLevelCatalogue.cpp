/*
 * Builds the list of levels from a text list of base names and one description per level, then
 * answers lookups by id, file name or menu flag. A level's id is its position in the list, so
 * every non-empty line must yield an entry, even when its name or description is unusable.
 * InitLevelInfo splits the text and has ReadEntry fill each entry, which also collects the
 * distinct campaign names. Lookups before a successful InitLevelInfo, or after Clear, find
 * nothing.
 */
#include "Gameplay/Core/Level/CLevelCatalogue.h"

#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/ComponentLayouts.h"
#include "Gameplay/Core/Components/EComponentType.h"
#include "Quarn/Io/CMemoryStream.h"

#include <algorithm>
#include <climits>
#include <memory>

// The index is the environment number read from a level's description, so the order must not
// change: 3 gives "environment_Jungle.gla". Index 0 has no name here because the description
// supplies a custom one.
const char* const CLevelCatalogue::ENV_NAME[7] = {"", "Wasteland", "Iceland", "Jungle", "Crater_city", "Reactor",
                                                  "Tutorial"};

namespace {

const int ENV_COUNT = int(sizeof(CLevelCatalogue::ENV_NAME) / sizeof(CLevelCatalogue::ENV_NAME[0]));

// The level names, one per line. Empty lines (two line feeds in a row) hold
// no level and take no id; a line of carriage returns alone does take one,
// as it always has, so it comes back as an empty name and every later
// level keeps its id.
std::vector<std::string> splitLines(const std::vector<uint8_t>& text) {
    std::vector<std::string> lines;
    std::string line;
    // Runs one step past the last byte so that a final line without a line feed is still stored.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') {
            line.push_back(char(text[i]));
            continue;
        }
        // Emptiness is tested before the carriage returns are stripped. "a\n\nb" gives two names,
        // while "a\n\r\nb" gives three, the middle one empty.
        if (!line.empty()) {
            while (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        line.clear();
    }
    return lines;
}

// The description's level-info record, after its leading int and base
// record; null when it is cut short.
std::unique_ptr<CComponentTemplate> readDescription(std::vector<uint8_t>& bytes, int& levelNumber) {
    if (bytes.size() > size_t(INT_MAX))
        return nullptr;
    CMemoryStream stream(bytes.data(), unsigned(bytes.size()), false);
    // Read only to move the stream past the leading int; the value is dropped.
    stream.ReadInt();
    // Both records come from the same stream, so the base record must be read first to leave the
    // position at the level info.
    const std::unique_ptr<CComponentTemplate> base = CComponentTemplate::Generate(ECT_BASE, stream);
    std::unique_ptr<CComponentTemplate> info =
        base ? CComponentTemplate::Generate(ECT_LEVEL_INFO, stream) : nullptr;
    if (!info)
        return nullptr;
    // Written only on success, so after a failure the caller's number keeps its earlier value.
    levelNumber = base->GetInt(ComponentField::BASE_ID);
    return info;
}

} // namespace

const char* CLevelCatalogue::GetEnvironmentName(int environment) {
    return environment >= 0 && environment < ENV_COUNT ? ENV_NAME[environment] : "";
}

bool CLevelCatalogue::InitLevelInfo(ILevelCatalogueSource& source) {
    // A filled list counts as loaded, so reading the list again takes a Clear first. A list that
    // held no levels is read anew on the next call.
    if (!m_levels.empty())
        return true;
    std::vector<uint8_t> text;
    if (!source.ReadLevelList(text)) {
        CGameLog::error("Level list \"levels.txt\" could not be read; no levels");
        return false;
    }
    for (const std::string& base : splitLines(text)) {
        if (base.empty()) {
            // Nothing to read for it: an entry that names no files holds
            // the id.
            CGameLog::error("Level list \"levels.txt\": line of level %d holds no name; that level id stays empty",
                            int(m_levels.size()));
            m_levels.push_back(LevelInfo());
            continue;
        }
        m_levels.push_back(ReadEntry(source, base));
    }
    return true;
}

LevelInfo CLevelCatalogue::ReadEntry(ILevelCatalogueSource& source, const std::string& base) {
    using namespace ComponentField;
    LevelInfo entry;
    entry.baseName = base;
    entry.package = base + ".gla";
    entry.levelFile = base + ".lvc";
    entry.menuBackground = base + (source.UsesHighResolution2D() ? "_menu_bk_highres.bsprite" : "_menu_bk.bsprite");

    std::vector<uint8_t> bytes;
    std::unique_ptr<CComponentTemplate> info;
    if (source.ReadDescription(base, bytes))
        info = readDescription(bytes, entry.levelNumber);
    ILevelCatalogueSource::SLevelTexts texts;
    // The texts come after the description because the campaign key is taken from it. Without a
    // description the key is empty, yet the level still gets its name.
    source.ReadTexts(base, info ? info->GetString(INFO_CAMPAIGN_KEY) : std::string(), texts);
    entry.name = texts.name;
    if (!info) {
        CGameLog::error("Level \"%s\": its description is missing or cut short; listed without it", base.c_str());
        entry.environmentPackage = "environment_.gla";
        return entry;
    }
    entry.script = info->GetString(INFO_SCRIPT);
    entry.environment = info->GetInt(INFO_ENVIRONMENT);
    if (entry.environment < 0 || entry.environment >= ENV_COUNT) {
        CGameLog::warning("Level \"%s\": environment %d unknown; its custom environment is used", base.c_str(),
                          entry.environment);
        // Falling back to 0 keeps the index into ENV_NAME in range and selects the custom name.
        // Environment 9 with the custom name "Foo" ends as "environment_Foo.gla".
        entry.environment = 0;
    }
    const std::string environment =
        entry.environment == 0 ? info->GetString(INFO_CUSTOM_ENVIRONMENT) : ENV_NAME[entry.environment];
    entry.environmentPackage = "environment_" + environment + ".gla";
    entry.music = info->GetString(INFO_MUSIC);
    entry.playerCount = info->GetInt(INFO_PLAYERS);
    entry.minPlayerCount = info->GetInt(INFO_MIN_PLAYERS);
    // A minimum of 0 means the full player count: 4 players with minimum 0 gives 4.
    if (entry.minPlayerCount == 0)
        entry.minPlayerCount = entry.playerCount;
    entry.skirmishMap = info->GetBool(INFO_SKIRMISH);
    entry.multiplayerMap = info->GetBool(INFO_MULTIPLAYER);
    entry.campaignLevel = info->GetBool(INFO_CAMPAIGN);
    entry.menuLevel = info->GetBool(INFO_MENU);
    entry.unlockedAtStart = info->GetBool(INFO_UNLOCKED);
    entry.playerRace = info->GetInt(INFO_RACE);
    if (texts.campaignFound) {
        entry.campaignName = texts.campaign;
        // The search keeps each campaign name once, in the order the levels first mention it.
        if (std::find(m_campaignNames.begin(), m_campaignNames.end(), texts.campaign) == m_campaignNames.end())
            m_campaignNames.push_back(texts.campaign);
    }
    if (texts.loadingFound)
        entry.loadingText = texts.loading;
    return entry;
}

void CLevelCatalogue::Clear() {
    m_levels.clear();
    m_campaignNames.clear();
}

// The pointer leads into the vector itself, so it must not be kept across Clear or a new
// InitLevelInfo. Ids out of range, including the -1 of the searches below, give null.
const LevelInfo* CLevelCatalogue::GetLevelInfo(int id) const {
    return id >= 0 && id < int(m_levels.size()) ? &m_levels[size_t(id)] : nullptr;
}

// The first entry flagged as a menu level wins, in list order; -1 when there is none.
int CLevelCatalogue::GetMenuLevelId() const {
    for (size_t i = 0; i < m_levels.size(); ++i) {
        if (m_levels[i].menuLevel)
            return int(i);
    }
    return -1;
}

int CLevelCatalogue::GetLevelIdFromFilename(const char* name) const {
    const std::string wanted = name ? name : "";
    if (wanted.empty())
        return -1; // the level file of no entry, not that of an empty line's
    for (size_t i = 0; i < m_levels.size(); ++i) {
        // The match is exact, case and ".lvc" ending included, and the lowest id wins if a name is
        // listed twice.
        if (m_levels[i].levelFile == wanted)
            return int(i);
    }
    return -1;
}
