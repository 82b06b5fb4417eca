#pragma once

#include <cstring>
#include <variant>

#include "quarn/core/quarnString.h"
#include "quarn/io/xml/CTweakable.h"

// One setting of a settings class T: its group, its registered name, the
// member it maps to, its compiled-in default, range and description. A
// class lists its settings once, as a table of rows in member order, and
// registers them with registerSettingRows.
template <class T>
struct SSettingRow {
    typedef std::variant<float T::*, int T::*, bool T::*, quarn::core::stringc T::*> Member;

    const char* group;
    const char* name;
    Member member;
    // The default of a number or a switch; texts start empty.
    double value;
    const char* range;
    const char* description;
};

namespace settingrow_detail {

template <class T>
struct SRegister {
    T& settings;
    const SSettingRow<T>& row;

    void operator()(float T::*member) const { set(settings.*member, static_cast<float>(row.value)); }
    void operator()(int T::*member) const { set(settings.*member, static_cast<int>(row.value)); }
    void operator()(bool T::*member) const { set(settings.*member, row.value != 0.0); }
    void operator()(quarn::core::stringc T::*member) const { set(settings.*member, quarn::core::stringc()); }

    template <class V>
    void set(V& variable, const V& value) const {
        settings.registerVariable(row.name, variable);
        variable = value;
        settings.setRangeDesc(row.name, row.range, row.description);
    }
};

} // namespace settingrow_detail

// Registers every row with the settings' registry: a group is pushed where
// the group name changes and popped after its last row, so rows of one
// group must be adjacent.
template <class T, unsigned N>
void registerSettingRows(T& settings, const SSettingRow<T> (&rows)[N]) {
    const char* group = nullptr;
    for (const SSettingRow<T>& row : rows) {
        if (!group || std::strcmp(group, row.group) != 0) {
            if (group)
                settings.popGroup();
            settings.pushGroup(row.group);
            group = row.group;
        }
        std::visit(settingrow_detail::SRegister<T>{settings, row}, row.member);
    }
    if (group)
        settings.popGroup();
}
