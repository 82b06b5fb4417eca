#pragma once

// What the settings file stores or applies on behalf of the application: the
// language index and the screen orientation belong to the application, the
// level count to its catalogue.
class IGameSettingsHost {
public:
    virtual ~IGameSettingsHost() {}

    // The chosen language index, -1 when none was chosen.
    virtual int GetLanguage() const = 0;
    virtual void SetLanguage(int language) = 0;
    // Number of levels in the catalogue (0 without one).
    virtual int GetCatalogueLevelCount() const = 0;
    virtual void SetOrientation(int orientation, bool force, bool store) = 0;
};
