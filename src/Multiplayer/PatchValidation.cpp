#include "Multiplayer/PatchValidation.h"

#include "Application/Data/GlobalStringTable.h"
#include "Application/Log/CGameLog.h"
#include "Gameplay/Core/Database/CCommandTables.h"
#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/CGameDbReader.h"
#include "Gameplay/Core/Database/SCommandTemplate.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace PatchValidation {

namespace {

// The conversions of a format, each as its length modifier and letter
// ("d", "ld", "s"); an unfinished or unknown one as "?".
std::string patchConversionsOf(const char* text) {
    std::string conversions;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p && std::strchr("-+ #0'", *p))
            ++p;
        while (*p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == '*'))
            ++p;
        std::string conversion;
        while (*p && std::strchr("hlLqjzt", *p))
            conversion += *p++;
        if (!*p || !std::strchr("diouxXeEfFgGaAcspn", *p)) {
            conversions += "?;";
            if (!*p)
                break;
            continue;
        }
        conversion += *p;
        conversions += conversion + ';';
    }
    return conversions;
}

} // namespace

bool sameConversions(const char* text, const char* expected) {
    const std::string found = patchConversionsOf(text);
    return found.find('?') == std::string::npos && found == patchConversionsOf(expected);
}

// The trial load starts as a match's would; the process-wide values that a
// load moves are put back afterwards, so that a database already in use
// (the menu's background level) keeps its own.
bool checkGameDatabase(const std::vector<quarn::u8>& bytes) {
    // The database's read and link flags are process-wide: the trial load
    // starts from none, as the first load of a process does (a database in
    // use has its commands linked, which would make the trial skip its
    // commands and refuse what names them), and the values of the one in
    // use come back after it.
    const SUnitTypeValues unitTypes = CGameDatabase::Unit;
    const int16_t enabledIndexCount = SCommandTemplate::enabledIndexCount;
    const SCategoryValues categories = CCommandTables::sCategory;
    const SSelectionCapabilityValues capabilities = CCommandTables::sSelectionCapability;
    const SCursorValues cursors = CCommandTables::sCursor;
    const bool commandsLinked = CCommandTables::sCommandValid;
    const bool buttonsLinked = CCommandTables::sCommandButtonValid;
    CGameDatabase::ResetStatics();
    std::unique_ptr<CGameDatabase> database(new CGameDatabase());
    database->BeginMatch();
    const bool valid = CGameDbReader::LoadAll(*database, bytes.data(), bytes.size());
    if (!valid)
        CGameLog::error("patch: the game database does not read");
    database.reset();
    CGameDatabase::Unit = unitTypes;
    SCommandTemplate::enabledIndexCount = enabledIndexCount;
    CCommandTables::sCategory = categories;
    CCommandTables::sSelectionCapability = capabilities;
    CCommandTables::sCursor = cursors;
    CCommandTables::sCommandValid = commandsLinked;
    CCommandTables::sCommandButtonValid = buttonsLinked;
    return valid;
}

bool checkStringTable(const std::vector<quarn::u8>& bytes, const GlobalStringTable* packaged) {
    GlobalStringTable table;
    if (!table.Load(bytes.data(), static_cast<unsigned int>(bytes.size()))) {
        CGameLog::error("patch: the string table does not read");
        return false;
    }
    for (size_t i = 0; i < table.GetCount(); ++i) {
        const quarn::u32 key = table.GetKeyAt(i);
        const char* expected = packaged ? packaged->GetString(key) : nullptr;
        if (!sameConversions(table.GetString(key), expected ? expected : "")) {
            CGameLog::error("patch: text %u of the string table has other conversions than its use expects", key);
            return false;
        }
    }
    return true;
}

} // namespace PatchValidation
