/*
 * Keeps a tree of named groups of program variables and writes their current values as XML.
 * pushGroup and popGroup move m_currentGroup through the tree; registering lists a name in that
 * group, while m_mappings holds its kind and address, keyed by name across all groups. Values are
 * read through the stored addresses only when writeValues runs, so a registered variable must
 * still exist then.
 */
#include "quarn/io/xml/CTweakable.h"

#include "quarn/io/xml/IXMLWriter.h"
#include "quarn/core/Printer.h"
#include "XMLTextConversion.h"

#include <cstdio>

namespace quarn {
namespace debugger {

namespace {

// Indexed directly by SMapping::kind, so the order must match the EVK_ values.
const wchar_t* const KindElementNames[] = {L"int", L"float", L"string", L"bool"};

} // namespace

CTweakable::CTweakable(IDevice* device) : m_currentGroup(&m_root), m_device(device) { m_root.parent = 0; }

CTweakable::~CTweakable() {}

void CTweakable::pushGroup(const char* name) {
    SGroup child;
    child.name = name ? name : "";
    child.parent = m_currentGroup;
    // A list never moves its elements, so m_currentGroup and the parent pointers stay valid as
    // siblings are added. Pushing a repeated name makes a second group instead of reopening the
    // first.
    m_currentGroup->children.push_back(child);
    m_currentGroup = &m_currentGroup->children.back();
}

void CTweakable::popGroup() {
    if (!m_currentGroup->parent) {
        os::Printer::log("CTweakable: popGroup at the root group ignored", ELL_WARNING);
        return;
    }
    m_currentGroup = m_currentGroup->parent;
}

void CTweakable::registerVariableName(const char* name) {
    if (!name || m_mappings.count(name))
        return;
    m_currentGroup->names.push_back(name);
}

void CTweakable::registerMapping(const char* name, s32 kind, void* address) {
    if (!name)
        return;
    // Must precede the map insertion: registerVariableName skips names already mapped, so in
    // reverse order a new name would never be listed or written.
    registerVariableName(name);
    SMapping mapping;
    mapping.kind = kind;
    mapping.address = address;
    // Registering a name again redirects it to the new variable and discards its range and
    // description, but it stays in its first group.
    m_mappings[name] = mapping;
}

void CTweakable::registerVariable(const char* name, s32& variable) { registerMapping(name, EVK_INT, &variable); }
void CTweakable::registerVariable(const char* name, f32& variable) { registerMapping(name, EVK_FLOAT, &variable); }
void CTweakable::registerVariable(const char* name, core::stringc& variable) {
    registerMapping(name, EVK_STRING, &variable);
}
void CTweakable::registerVariable(const char* name, bool& variable) { registerMapping(name, EVK_BOOL, &variable); }

void CTweakable::setRangeDesc(const char* name, const char* range, const char* desc) {
    if (!name)
        return;
    MappingMap::iterator it = m_mappings.find(name);
    // A range given before the variable is registered is dropped, not remembered.
    if (it == m_mappings.end())
        return;
    it->second.range = range ? range : "";
    it->second.desc = desc ? desc : "";
}

// The attribute text forms: decimal, "%g" (the default stream form), the text, true/false.
core::stringc CTweakable::valueText(const SMapping& mapping) {
    char buffer[64];
    switch (mapping.kind) {
    case EVK_INT:
        std::snprintf(buffer, sizeof(buffer), "%d", *static_cast<const s32*>(mapping.address));
        return buffer;
    case EVK_FLOAT:
        // Six significant digits survive, so 0.1234567 is written as 0.123457.
        std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(*static_cast<const f32*>(mapping.address)));
        return buffer;
    case EVK_STRING:
        return *static_cast<const core::stringc*>(mapping.address);
    case EVK_BOOL:
        return *static_cast<const bool*>(mapping.address) ? "true" : "false";
    default:
        return core::stringc();
    }
}

void CTweakable::writeValues(io::IWriteFile* file) {
    io::IXMLWriter* writer = io::createXMLWriter(file);
    writer->writeXMLHeader();
    writer->writeElement(L"attributes");
    writer->writeLineBreak();
    // The root has no element of its own; its variables stand directly under "attributes".
    writeGroup(m_root, writer, false);
    writer->writeClosingTag(L"attributes");
    writer->writeLineBreak();
    writer->drop();
}

void CTweakable::writeGroup(const SGroup& group, io::IXMLWriter* writer, bool withElement) {
    if (!writer)
        return;
    if (withElement) {
        core::stringw name = io::xml::widenText(group.name.c_str());
        writer->writeElement(L"group", false, L"name", name.c_str());
        writer->writeLineBreak();
    }
    for (size_t i = 0; i < group.names.size(); ++i) {
        MappingMap::const_iterator it = m_mappings.find(group.names[i]);
        // Names announced through registerVariableName alone have no mapping, hence no value to
        // write.
        if (it == m_mappings.end())
            continue;
        const SMapping& mapping = it->second;
        if (mapping.kind < EVK_INT || mapping.kind > EVK_BOOL)
            continue;
        // These locals own the wide text whose raw pointers the writer receives, so they must
        // outlive the call.
        core::stringw name = io::xml::widenText(it->first.c_str());
        core::stringw value = io::xml::widenText(valueText(mapping).c_str());
        core::stringw range = io::xml::widenText(mapping.range.c_str());
        core::stringw desc = io::xml::widenText(mapping.desc.c_str());
        writer->writeElement(KindElementNames[mapping.kind], true, L"name", name.c_str(), L"value", value.c_str(),
                             L"range", range.c_str(), L"desc", desc.c_str());
    }
    for (std::list<SGroup, core::SAllocator<SGroup> >::const_iterator child = group.children.begin();
         child != group.children.end(); ++child)
        writeGroup(*child, writer, true);
    if (withElement) {
        writer->writeClosingTag(L"group");
        writer->writeLineBreak();
    }
}

} // namespace debugger
} // namespace quarn
