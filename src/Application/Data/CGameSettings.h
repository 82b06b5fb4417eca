#pragma once

#include <vector>

class IGameSettingsHost;

// The player's preferences and level progress, kept in "settings.dat" in the
// save directory: a flat little-endian record starting with its version.
// Fields are public: the screens that own their meaning read and write them.
class CGameSettings {
public:
    enum { VERSION = 39 };

    // Sets the defaults and becomes instance().
    CGameSettings();
    ~CGameSettings();
    CGameSettings(const CGameSettings&) = delete;

    // The one instance, null outside its owner's lifetime.
    static CGameSettings* instance() { return Singleton; }

    // The application side of the file (language, level count, orientation);
    // without a host the language is stored as -1 and ignored when read.
    void SetHost(IGameSettingsHost* host) { m_host = host; }

    // Writes "settings.dat.tmp" and renames it over "settings.dat", so a
    // failed save keeps the old file. False when the file cannot be written.
    bool Save() const;
    // False when the file is missing, of another version (it is renamed to
    // "settings.dat.bak" when no backup exists) or damaged (too short for
    // its version included); every field is then left as it was.
    // On success the lists are replaced by the file's.
    bool Load();
    // True when a file was deleted.
    bool Delete();

    int m_orientation;
    bool m_freeOrientation;
    bool m_optionFlag1;
    int m_controlScheme;
    bool m_optionFlag2;
    bool m_optionFlag3;
    bool m_optionFlag4;
    std::vector<bool> m_optionBits;
    // Not stored: back at their defaults after every start.
    float m_timeFactor;
    float m_timeFactorSlider;
    float m_soundVolume;
    float m_musicVolume;
    float m_masterVolume;
    int m_optionValue1;
    int m_optionValue2;
    int m_levelKind;
    bool m_optionFlag5;
    bool m_optionFlag6;
    bool m_optionFlag7;
    bool m_optionFlag8;
    float m_interfaceOpacity;
    float m_scrollSensitivity;
    std::vector<bool> m_unlocked;
    std::vector<bool> m_completed;
    int m_lastValue;
    // The pause menu's tab to open on (0 the objectives, 1 the settings):
    // the level sets it as it opens the menu, the menu keeps the player's
    // last choice in it. Not stored.
    int m_lastMenuTab;

private:
    static bool Parse(const std::vector<unsigned char>& data, CGameSettings& loaded, int& language,
                      bool& otherVersion);
    // Moves a file of another version to its backup name, unless a backup
    // is there already.
    void KeepAside();
    // Load commits a completely read copy in one assignment.
    CGameSettings& operator=(const CGameSettings&) = default;

    IGameSettingsHost* m_host;
    static CGameSettings* Singleton;
};
