#pragma once

#include "Gamestates/Menu/GS_BaseMenu.h"

#include <string>
#include <vector>

class CButtonSpr;
class CButtonSprIcon;

// The interface language: one button per language 0 to 6 (English,
// French, German, Spanish, Italian, Japanese, Portuguese). OK makes the
// marked language the application's, saves the settings, swaps the
// Japanese font sheets in or out, reloads the menu strings and the
// campaign names and builds the front end again (the main menu with the
// options menu over it), so every screen is made with the new texts.
class GS_Language : public GS_BaseMenu {
public:
    enum { KIND = 19, TITLE_TEXT = 1078, LANGUAGES = 7, FIRST_FRAME = 72, JAPANESE = 5 };

    // The sheets a change of language unloads and loads, and whether the
    // interface fonts are loaded again afterwards.
    struct SFontSwap {
        std::vector<std::string> unload;
        std::vector<std::string> load;
        bool reloadFonts = false;
    };
    static SFontSwap FontSwapFor(int from, int to);

    GS_Language();
    ~GS_Language() override;

    bool isKindOf(int kind) override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    // Marks (on) or unmarks a language's button; other numbers do nothing.
    void ChangeLangButtonFrame(int language, int on);
    // What OK does with the language: the stack is rebuilt, this state is gone.
    static void Apply(int language);

    int GetChosenLanguage() const { return m_chosenLanguage; }
    CButtonSpr* GetLanguageButton(int language) {
        return language >= 0 && language < LANGUAGES ? m_langButtons[language] : nullptr;
    }
    CButtonSprIcon* GetOkButton() { return m_okButton; }
    CButtonSprIcon* GetBackButton() { return m_backButton; }

private:
    void deleteWidgets();

    CButtonSpr* m_langButtons[LANGUAGES] = {};
    CButtonSprIcon* m_backButton = nullptr;
    CButtonSprIcon* m_okButton = nullptr;
    int m_chosenLanguage = 0;
};
