#include "Application/Data/CGameSettings.h"

#include "Application/Data/IGameSettingsHost.h"
#include "Application/Log/CGameLog.h"
#include "Application/Data/PlayerFileRecord.h"

#include <cstdint>

CGameSettings* CGameSettings::Singleton = nullptr;

namespace {

const char* const kFileName = "settings.dat";
const char* const kLabel = "settings";

typedef CPlayerRecordWriter CRecordWriter;
typedef CPlayerRecordReader CRecordReader;

} // namespace

CGameSettings::CGameSettings()
    : m_orientation(0),
      m_freeOrientation(true),
      m_optionFlag1(false),
      m_controlScheme(1),
      m_optionFlag2(true),
      m_optionFlag3(true),
      m_optionFlag4(false),
      m_timeFactor(1.0f),
      m_timeFactorSlider(5.0f),
      m_soundVolume(0.5f),
      m_musicVolume(0.5f),
      m_masterVolume(0.7f),
      m_optionValue1(0),
      m_optionValue2(0),
      m_levelKind(0),
      m_optionFlag5(true),
      m_optionFlag6(true),
      m_optionFlag7(false),
      m_optionFlag8(true),
      m_interfaceOpacity(0.75f),
      m_scrollSensitivity(1.4f),
      m_lastValue(0),
      m_lastMenuTab(0),
      m_host(nullptr) {
    Singleton = this;
}

CGameSettings::~CGameSettings() {
    if (Singleton == this)
        Singleton = nullptr;
}

bool CGameSettings::Save() const {
    CRecordWriter out;
    out.s32(VERSION);
    out.s32(m_orientation);
    out.b(m_freeOrientation);
    out.b(m_optionFlag1);
    out.s32(m_controlScheme);
    out.b(m_optionFlag2);
    out.bits(m_optionBits);
    out.f32(m_soundVolume);
    out.f32(m_musicVolume);
    out.f32(m_masterVolume);
    out.b(m_optionFlag3);
    out.b(m_optionFlag4);
    out.s32(m_optionValue1);
    out.s32(m_optionValue2);
    out.s32(m_levelKind);
    out.b(m_optionFlag5);
    out.b(m_optionFlag6);
    out.b(m_optionFlag7);
    out.b(m_optionFlag8);
    out.f32(m_interfaceOpacity);
    out.f32(m_scrollSensitivity);
    out.s32(m_host ? m_host->GetLanguage() : -1);
    out.u8(m_host ? unsigned(m_host->GetCatalogueLevelCount()) & 0xFF : 0);
    // Both lists have one entry per level; a shorter one is padded with false.
    const size_t levels = m_unlocked.size() > m_completed.size() ? m_unlocked.size() : m_completed.size();
    out.s32(int32_t(levels));
    for (size_t i = 0; i < levels; ++i) {
        out.b(i < m_unlocked.size() && m_unlocked[i]);
        out.b(i < m_completed.size() && m_completed[i]);
    }
    out.s32(m_lastValue);

    return WritePlayerFile(kFileName, out.bytes, kLabel);
}

// Reads a whole settings file of this version into out; false when the
// version differs (otherVersion set) or the file is damaged or short. A
// file too short to hold its version is damage, not another version.
bool CGameSettings::Parse(const std::vector<unsigned char>& data, CGameSettings& loaded, int& language,
                          bool& otherVersion) {
    CRecordReader in(data);
    const int32_t version = in.s32();
    otherVersion = !in.failed() && version != VERSION;
    if (in.failed() || otherVersion)
        return false;
    loaded.m_orientation = in.s32();
    loaded.m_freeOrientation = in.b();
    loaded.m_optionFlag1 = in.b();
    loaded.m_controlScheme = in.s32();
    loaded.m_optionFlag2 = in.b();
    for (size_t n = in.count(1); n > 0; --n)
        loaded.m_optionBits.push_back(in.b());
    loaded.m_soundVolume = in.f32();
    loaded.m_musicVolume = in.f32();
    loaded.m_masterVolume = in.f32();
    loaded.m_optionFlag3 = in.b();
    loaded.m_optionFlag4 = in.b();
    loaded.m_optionValue1 = in.s32();
    loaded.m_optionValue2 = in.s32();
    loaded.m_levelKind = in.s32();
    loaded.m_optionFlag5 = in.b();
    loaded.m_optionFlag6 = in.b();
    loaded.m_optionFlag7 = in.b();
    loaded.m_optionFlag8 = in.b();
    loaded.m_interfaceOpacity = in.f32();
    loaded.m_scrollSensitivity = in.f32();
    language = in.s32();
    in.u8();  // the catalogue's level count when saved; the catalogue decides now
    for (size_t n = in.count(2); n > 0; --n) {
        loaded.m_unlocked.push_back(in.b());
        loaded.m_completed.push_back(in.b());
    }
    loaded.m_lastValue = in.s32();
    return !in.failed();
}

bool CGameSettings::Load() {
    std::vector<unsigned char> data;
    if (!ReadPlayerFile(kFileName, data))
        return false;
    // Read into a copy so that a damaged file changes nothing.
    CGameSettings loaded;
    Singleton = this;
    int language = -1;
    bool otherVersion = false;
    const bool ok = Parse(data, loaded, language, otherVersion);
    if (otherVersion) {
        CGameLog::log("SETTINGS version mismatch!!!");
        CGameLog::log("DELETING SETTINGS SAVE!!!");
        KeepAside();
        return false;
    }
    if (!ok) {
        CGameLog::error("settings: file damaged or short, ignored");
        return false;
    }

    IGameSettingsHost* host = m_host;
    const float timeFactor = m_timeFactor;
    const float timeFactorSlider = m_timeFactorSlider;
    *this = loaded;
    m_host = host;
    m_timeFactor = timeFactor;
    m_timeFactorSlider = timeFactorSlider;
    if (m_host) {
        m_host->SetLanguage(language);
        m_host->SetOrientation(m_orientation, false, false);
    }
    return true;
}

// Another version's file is kept aside rather than deleted, so a newer
// program's file survives. Only when no backup exists: this program cannot
// tell a file of another version from damage that hit the version, and a
// backup it cannot read may be a newer program's good file, so a backup is
// never replaced by a file that failed to load. The file left in place is
// replaced by the next save.
void CGameSettings::KeepAside() { KeepPlayerFileAside(kFileName, kLabel); }

bool CGameSettings::Delete() { return DeletePlayerFile(kFileName); }
