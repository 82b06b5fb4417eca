#pragma once

#include "Gamestates/Menu/MenuText.h"

#include "Application/gxGameState.h"

#include <string>

// A screen the menus open that this build does not have yet (the online,
// multiplayer and match screens, and the menus beyond the main one): it
// logs that it is missing and hands back to the screen below at its first
// update, which resumes as after any screen it opened.
class GS_LaterState : public gxGameState {
public:
    GS_LaterState(const char* name, int kind) : m_name(name ? name : "?"), m_kind(kind) {}

    bool isKindOf(int kind) override { return kind == m_kind; }
    int Create() override;
    void Update() override;
    void Render() override {}

    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
    int m_kind;
};
