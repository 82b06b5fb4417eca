#pragma once

#include "quarn/core/SAllocator.h"
#include "quarn/core/quarnString.h"
#include "quarn/core/quarnTypes.h"

#include <list>
#include <map>
#include <vector>

namespace quarn {

class IDevice;

namespace io {
class IWriteFile;
class IXMLWriter;
} // namespace io

namespace debugger {

// Registry of tweakable member variables of a derived object: each is listed
// under a unique name inside a tree of named groups, with a range text and a
// description for a tuning tool. Only addresses are recorded, so the variables
// must live exactly as long as the registry (members of the same object).
class CTweakable {
public:
    // Kinds numbered as the attribute kinds.
    enum E_VARIABLE_KIND { EVK_INT = 0, EVK_FLOAT = 1, EVK_STRING = 2, EVK_BOOL = 3 };

    struct SMapping {
        s32 kind;
        void* address; // not owned
        core::stringc range;
        core::stringc desc;
    };

    struct SGroup {
        core::stringc name;
        // Variables first registered while this group was current, in order.
        std::vector<core::stringc, core::SAllocator<core::stringc> > names;
        // A list keeps the addresses of existing groups stable as children are added.
        std::list<SGroup, core::SAllocator<SGroup> > children;
        SGroup* parent; // null for the root
    };

    explicit CTweakable(IDevice* device);
    virtual ~CTweakable();
    // Groups link to their parents and mappings to members: never copied.
    CTweakable(const CTweakable&) = delete;
    CTweakable& operator=(const CTweakable&) = delete;

    virtual const core::stringc& getInstanceName() const { return m_instanceName; }
    virtual const core::stringc& getXML() const { return m_xml; }
    // Writes every group and variable with its current value as an XML document.
    virtual void writeValues(io::IWriteFile* file);
    // Called after the named variable was changed from outside; does nothing here.
    virtual void onSetValue(const core::stringc& name) { (void)name; }

    // A new child of the current group (even beside a namesake), made current.
    void pushGroup(const char* name);
    // Makes the parent of the current group current; ignored at the root.
    void popGroup();

    // Lists the name in the current group (unless already mapped) and maps it
    // to the variable, replacing any earlier mapping with its range and description.
    void registerVariable(const char* name, s32& variable);
    void registerVariable(const char* name, f32& variable);
    void registerVariable(const char* name, core::stringc& variable);
    void registerVariable(const char* name, bool& variable);
    void registerVariableName(const char* name);
    // Ignored for an unregistered name.
    void setRangeDesc(const char* name, const char* range, const char* desc);

    // One group: its element when withElement is set, its variables on one
    // line, then its children.
    void writeGroup(const SGroup& group, io::IXMLWriter* writer, bool withElement);

    const SGroup& getRootGroup() const { return m_root; }
    IDevice* getDevice() const { return m_device; }

protected:
    core::stringc m_instanceName;

private:
    typedef std::map<core::stringc, SMapping, std::less<core::stringc>,
                     core::SAllocator<std::pair<const core::stringc, SMapping> > >
        MappingMap;

    void registerMapping(const char* name, s32 kind, void* address);
    static core::stringc valueText(const SMapping& mapping);

    MappingMap m_mappings;
    SGroup m_root;
    SGroup* m_currentGroup;
    IDevice* m_device;
    core::stringc m_xml;
};

} // namespace debugger
} // namespace quarn
