#include "Application/Data/CGameSettings.h"

#include "Application/Data/IGameSettingsHost.h"
#include "Application/Log/CGameLog.h"
#include "Application/Data/PlayerFileCommit.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/io/file/IWriteFile.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/io/fileFactories.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

CGameSettings* CGameSettings::Singleton = nullptr;

namespace {

const char* const kFileName = "settings.dat";
const char* const kTemporaryName = "settings.dat.tmp";

class CRecordWriter {
public:
    std::vector<unsigned char> bytes;

    void u8(unsigned int value) { bytes.push_back((unsigned char)value); }
    void b(bool value) { u8(value ? 1 : 0); }
    void s32(int32_t value) {
        uint32_t bits = uint32_t(value);
        for (int i = 0; i < 4; ++i)
            u8((bits >> (8 * i)) & 0xFF);
    }
    void f32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        s32(int32_t(bits));
    }
    void bits(const std::vector<bool>& list) {
        s32(int32_t(list.size()));
        for (bool bit : list)
            b(bit);
    }
};

class CRecordReader {
public:
    CRecordReader(const std::vector<unsigned char>& data) : m_data(data), m_position(0), m_error(false) {}

    bool failed() const { return m_error; }
    size_t remaining() const { return m_data.size() - m_position; }

    unsigned int u8() {
        if (remaining() < 1) {
            m_error = true;
            return 0;
        }
        return m_data[m_position++];
    }
    bool b() { return u8() != 0; }
    int32_t s32() {
        if (remaining() < 4) {
            m_error = true;
            m_position = m_data.size();
            return 0;
        }
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= uint32_t(m_data[m_position++]) << (8 * i);
        return int32_t(bits);
    }
    float f32() {
        uint32_t bits = uint32_t(s32());
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    // A count of entries of entrySize bytes each; refused when the file
    // cannot hold that many.
    size_t count(size_t entrySize) {
        int32_t n = s32();
        if (n < 0 || size_t(n) > remaining() / entrySize) {
            m_error = true;
            return 0;
        }
        return size_t(n);
    }

private:
    const std::vector<unsigned char>& m_data;
    size_t m_position;
    bool m_error;
};

// The path below the save directory that the file system resolves name to,
// or "" when the file does not exist there.
quarn::core::stringc existingSavePath(const char* name) {
    quarn::io::CFilePtr file = quarn::io::CFileSystem::open(name, "rb");
    return file ? file->getPath() : quarn::core::stringc();
}

bool readWhole(const char* name, std::vector<unsigned char>& data) {
    quarn::io::IReadFile* file = quarn::io::createReadFile(name);
    if (!file)
        return false;
    long size = file->getSize();
    bool ok = size >= 0;
    if (ok) {
        data.resize(size_t(size));
        ok = size == 0 || file->read(data.data(), unsigned(size)) == int(size);
    }
    file->drop();
    return ok;
}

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

    quarn::io::IWriteFile* file = quarn::io::createWriteFile(kTemporaryName, false);
    if (!file) {
        CGameLog::error("settings: cannot create: %s", kTemporaryName);
        return false;
    }
    bool written = file->write(out.bytes.data(), unsigned(out.bytes.size())) == int(out.bytes.size());
    file->flush();
    quarn::core::stringc temporary = file->getFullPath();
    file->drop();
    if (!written) {
        std::remove(temporary.c_str());
        CGameLog::error("settings: save failed, old file kept");
        return false;
    }
    if (!CommitPlayerFile(temporary, out.bytes.size())) {
        CGameLog::error("settings: save failed, old file kept");
        return false;
    }
    return true;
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
    if (!readWhole(kFileName, data))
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
void CGameSettings::KeepAside() {
    const quarn::core::stringc path = existingSavePath(kFileName);
    if (path.empty())
        return;
    const quarn::core::stringc backup = path + ".bak";
    struct stat status;
    if (stat(backup.c_str(), &status) == 0) {
        CGameLog::warning("settings: file of another version left in place, the backup kept");
        return;
    }
    std::rename(path.c_str(), backup.c_str());
}

bool CGameSettings::Delete() {
    quarn::core::stringc path = existingSavePath(kFileName);
    return !path.empty() && std::remove(path.c_str()) == 0;
}
