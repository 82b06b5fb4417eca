#pragma once

#include "Gameplay/Core/Sync/IStateSink.h"

#include <cstdint>
#include <string>
#include <vector>

// The text form of a state walk: one line per value, its full name first
// ("entity[1003].m_position.X = 412.5"), so that two dumps of runs that
// went apart differ first on the line that names the field. Floats carry
// nine significant digits, enough to tell any two floats apart.
class CStateDump : public IStateSink {
public:
    explicit CStateDump(E_VIEW view = VIEW_WHOLE) : IStateSink(view) {}

    const std::string& GetText() const { return m_text; }

    // The first line on which two dumps differ, as "line N: <a> | <b>" (a
    // line missing on one side shows as "(end)"); empty when they are equal.
    static std::string FirstDifference(const std::string& a, const std::string& b);

protected:
    void OnBegin(const char* name, int64_t index) override;
    void OnEnd() override;
    void OnInt(const char* name, int64_t value) override;
    void OnFloat(const char* name, float value) override;
    void OnText(const char* name, const std::string& text) override;
    void OnElement(const char* name, int64_t index, int64_t value) override;

private:
    void Line(const char* name, const char* value);

    std::string m_text;
    // Lengths of the prefix before each open group, to close it again.
    std::vector<size_t> m_openings;
    std::string m_prefix;
};
