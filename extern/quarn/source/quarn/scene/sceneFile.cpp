// Scene files: the node tree as a wide XML document.
//
//   <quarn_scene>              the root; its attributes are the manager's
//     <attributes>...</attributes>
//     <node type="name">       one per child, in child order
//       <attributes/> <materials/> <animators/> <userData/>  each when there is any
//       <node .../>...         its children
//     </node>
//   </quarn_scene>
//
// Each animator's collection starts with the string "Type", its factory
// name. Materials are announced by an empty element and never restored.
// Node types resolve through the manager's node factories and animator types
// through its animator factories; what no factory makes is logged and its
// content read without a node, so a document's children of an unknown node
// are skipped but the rest still loads. Reading recurses once per node
// element, never deeper than MaxNodeDepth. Loading adds under the existing
// root: it never clears the scene.
#include "sceneFile.h"

#include "quarn/core/Printer.h"
#include "quarn/io/IFileSystem.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/attributes/IAttributesReader.h"
#include "quarn/io/attributes/IAttributesWriter.h"
#include "quarn/io/xml/IQuarnXMLReader.h"
#include "quarn/io/xml/IXMLWriter.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ISceneNode.h"
#include "quarn/scene/ISceneNodeAnimator.h"
#include "quarn/scene/ISceneNodeAnimatorFactory.h"
#include "quarn/scene/ISceneUserDataSerializer.h"

#include <cwchar>

namespace quarn {
namespace scene {
namespace sceneFile {

namespace {

const wchar_t* const RootElement = L"quarn_scene";
const wchar_t* const NodeElement = L"node";
const wchar_t* const TypeAttribute = L"type";
const wchar_t* const AttributesElement = L"attributes";
const wchar_t* const MaterialsElement = L"materials";
const wchar_t* const AnimatorsElement = L"animators";
const wchar_t* const UserDataElement = L"userData";
const c8* const AnimatorTypeAttribute = "Type";

bool same(const wchar_t* a, const wchar_t* b) { return a && b && std::wcscmp(a, b) == 0; }

core::stringw widen(const c8* text) {
    core::stringw wide;
    for (; text && *text; ++text)
        wide += (wchar_t)(u8)*text;
    return wide;
}

// Characters beyond Latin-1 have no 8-bit form; no type name holds them.
core::stringc narrow(const wchar_t* text) {
    core::stringc narrowed;
    for (; text && *text; ++text)
        narrowed += (u32)*text < 256 ? (c8)(u8)*text : '?';
    return narrowed;
}

io::IAttributes* newAttributes(const CSceneManager& manager) {
    const boost::intrusive_ptr<io::IFileSystem>& fileSystem = manager.getFileSystem();
    return fileSystem ? fileSystem->createEmptyAttributes(manager.getVideoDriver()) : io::createAttributes();
}

class CSceneWriter {
public:
    CSceneWriter(CSceneManager& manager, io::IXMLWriter& writer, ISceneUserDataSerializer* userData)
        : m_manager(manager), m_writer(writer), m_userData(userData),
          m_attributesWriter(io::createXMLAttributesWriter(&writer)) {}
    ~CSceneWriter() { delete m_attributesWriter; }

    CSceneWriter(const CSceneWriter&) = delete;
    CSceneWriter& operator=(const CSceneWriter&) = delete;

    void writeNode(ISceneNode* node);

private:
    void writeAnimators(const ISceneNode& node, io::IAttributes& attributes);
    void writeUserData(ISceneNode* node);

    CSceneManager& m_manager;
    io::IXMLWriter& m_writer;
    ISceneUserDataSerializer* m_userData;
    io::IAttributesWriter* m_attributesWriter;
};

void CSceneWriter::writeNode(ISceneNode* node) {
    // A debug object is left out with its whole subtree.
    if (!node || node->isDebugObject())
        return;
    const bool root = node == m_manager.getRootSceneNode();
    const wchar_t* element = root ? RootElement : NodeElement;
    if (root) {
        m_writer.writeElement(RootElement);
    } else {
        const core::stringw type = widen(m_manager.getSceneNodeTypeName(node->getType()));
        m_writer.writeElement(NodeElement, false, TypeAttribute, type.c_str());
    }
    m_writer.writeLineBreak();
    m_writer.writeLineBreak();

    io::IAttributes* attributes = newAttributes(m_manager);
    node->serializeAttributes(attributes);
    if (attributes->getAttributeCount() > 0 || attributes->getGroupsCount() > 0) {
        m_attributesWriter->write(attributes);
        m_writer.writeLineBreak();
    }
    if (node->getMaterialCount() != 0 && m_manager.getVideoDriver()) {
        m_writer.writeElement(MaterialsElement);
        m_writer.writeLineBreak();
        m_writer.writeClosingTag(MaterialsElement);
        m_writer.writeLineBreak();
    }
    writeAnimators(*node, *attributes);
    writeUserData(node);
    for (ISceneNode* child : node->getChildren())
        writeNode(child);

    attributes->drop();
    m_writer.writeClosingTag(element);
    m_writer.writeLineBreak();
    m_writer.writeLineBreak();
}

// Binded animators belong to whoever bound them and are not written.
void CSceneWriter::writeAnimators(const ISceneNode& node, io::IAttributes& attributes) {
    if (node.getAnimators().empty())
        return;
    m_writer.writeElement(AnimatorsElement);
    m_writer.writeLineBreak();
    for (ISceneNodeAnimator* animator : node.getAnimators()) {
        attributes.clear();
        const c8* type = m_manager.getAnimatorTypeName(animator->getType());
        attributes.addString(AnimatorTypeAttribute, type ? type : "", false);
        animator->serializeAttributes(&attributes);
        m_attributesWriter->write(&attributes);
    }
    m_writer.writeClosingTag(AnimatorsElement);
    m_writer.writeLineBreak();
}

void CSceneWriter::writeUserData(ISceneNode* node) {
    io::IAttributes* userData = m_userData ? m_userData->buildUserData(node) : 0;
    if (!userData)
        return;
    m_writer.writeLineBreak();
    m_writer.writeElement(UserDataElement);
    m_writer.writeLineBreak();
    m_attributesWriter->write(userData);
    m_writer.writeClosingTag(UserDataElement);
    m_writer.writeLineBreak();
    m_writer.writeLineBreak();
    userData->drop();
}

class CSceneReader {
public:
    CSceneReader(CSceneManager& manager, io::IQuarnXMLReader& reader, ISceneUserDataSerializer* userData)
        : m_manager(manager), m_reader(reader), m_userData(userData) {}

    CSceneReader(const CSceneReader&) = delete;
    CSceneReader& operator=(const CSceneReader&) = delete;

    // Reads from the element the reader stands on until the end of a node
    // element (its own, when it is one) or of the document.
    void readNode(ISceneNode* parent);
    bool sawRoot() const { return m_sawRoot; }

private:
    ISceneNode* startNode(ISceneNode* parent);
    void readChild(ISceneNode* node);
    void skipElement();
    // Reads to the end of the list element the reader stands on, handing
    // each "attributes" element inside to take.
    template <class TTake>
    void readList(const wchar_t* listElement, TTake take);
    void readAnimator(ISceneNode& node, io::IAttributes& attributes);
    // A fresh collection filled from the "attributes" element the reader
    // stands on; the caller drops it.
    io::IAttributes* readAttributes(bool currentElementOnly);

    CSceneManager& m_manager;
    io::IQuarnXMLReader& m_reader;
    ISceneUserDataSerializer* m_userData;
    u32 m_depth = 0;
    u32 m_skipped = 0;
    bool m_sawRoot = false;
};

ISceneNode* CSceneReader::startNode(ISceneNode* parent) {
    if (m_reader.getNodeType() != io::EXNT_ELEMENT)
        return 0;
    const wchar_t* element = m_reader.getNodeName();
    if (!parent) {
        if (!same(element, RootElement))
            return 0;
        m_sawRoot = true;
        return m_manager.getRootSceneNode();
    }
    if (!same(element, NodeElement))
        return 0;
    const core::stringc type = narrow(m_reader.getAttributeValue(TypeAttribute));
    // Newest factory first, as the manager's addSceneNode asks them.
    ISceneNode* node = m_manager.addSceneNode(type.c_str(), parent);
    if (!node)
        os::Printer::log("Could not create scene node of unknown type", type.c_str(), ELL_INFORMATION);
    return node;
}

void CSceneReader::readNode(ISceneNode* parent) {
    ISceneNode* node = startNode(parent);
    while (m_reader.read()) {
        const wchar_t* name = m_reader.getNodeName();
        const io::E_XML_NODE_TYPE type = m_reader.getNodeType();
        if (type == io::EXNT_ELEMENT_END && (same(name, NodeElement) || same(name, RootElement)))
            break;
        if (type != io::EXNT_ELEMENT)
            continue;
        if (same(name, AttributesElement)) {
            io::IAttributes* attributes = readAttributes(true);
            if (node)
                node->deserializeAttributes(attributes);
            attributes->drop();
        } else if (same(name, MaterialsElement)) {
            // Materials are not restored: the node keeps the ones it was made with.
            readList(MaterialsElement, [](io::IAttributes&) {});
        } else if (same(name, AnimatorsElement)) {
            readList(AnimatorsElement, [this, node](io::IAttributes& attributes) {
                if (node)
                    readAnimator(*node, attributes);
            });
        } else if (same(name, UserDataElement)) {
            readList(UserDataElement, [this, node](io::IAttributes& attributes) {
                if (node && m_userData)
                    m_userData->onUserDataLoaded(node, &attributes);
            });
        } else if (same(name, NodeElement) || same(name, RootElement)) {
            readChild(node);
        } else {
            // Its content is read as if it belonged to this node.
            os::Printer::log(L"Found unknown element in quarn scene file", name ? name : L"", ELL_INFORMATION);
        }
    }
    if (node && m_userData)
        m_userData->onNodeLoaded(node);
}

void CSceneReader::readChild(ISceneNode* node) {
    if (m_depth >= MaxNodeDepth) {
        if (m_skipped++ == 0)
            os::Printer::logf(ELL_WARNING, "Scene file nests nodes deeper than %u levels: the deeper ones are skipped",
                              MaxNodeDepth);
        skipElement();
        return;
    }
    ++m_depth;
    readNode(node);
    --m_depth;
}

// Counts nesting instead of recursing; the reader reports an end after an
// empty element too, so the count comes back to zero at this element's end.
void CSceneReader::skipElement() {
    u32 open = 1;
    while (open != 0 && m_reader.read()) {
        if (m_reader.getNodeType() == io::EXNT_ELEMENT)
            ++open;
        else if (m_reader.getNodeType() == io::EXNT_ELEMENT_END)
            --open;
    }
}

template <class TTake>
void CSceneReader::readList(const wchar_t* listElement, TTake take) {
    while (m_reader.read()) {
        const wchar_t* name = m_reader.getNodeName();
        if (m_reader.getNodeType() == io::EXNT_ELEMENT_END && same(name, listElement))
            return;
        if (m_reader.getNodeType() != io::EXNT_ELEMENT || !same(name, AttributesElement))
            continue;
        io::IAttributes* attributes = readAttributes(false);
        take(*attributes);
        attributes->drop();
    }
}

void CSceneReader::readAnimator(ISceneNode& node, io::IAttributes& attributes) {
    const core::stringc type = attributes.getString(AnimatorTypeAttribute);
    for (u32 i = 0; i < m_manager.getRegisteredSceneNodeAnimatorFactoryCount(); ++i) {
        ISceneNodeAnimator* animator =
            m_manager.getSceneNodeAnimatorFactory(i)->createSceneNodeAnimator(type.c_str(), &node);
        if (animator) {
            animator->deserializeAttributes(&attributes);
            animator->drop();
            return;
        }
    }
    os::Printer::log("Could not create scene node animator of unknown type", type.c_str(), ELL_INFORMATION);
}

io::IAttributes* CSceneReader::readAttributes(bool currentElementOnly) {
    io::IAttributes* attributes = newAttributes(m_manager);
    io::IAttributesReader* reader = io::createXMLAttributesReader(&m_reader, currentElementOnly);
    reader->read(attributes);
    delete reader;
    return attributes;
}

} // namespace

void write(CSceneManager& manager, io::IXMLWriter& writer, ISceneUserDataSerializer* userData) {
    writer.writeXMLHeader();
    CSceneWriter(manager, writer, userData).writeNode(manager.getRootSceneNode());
}

bool read(CSceneManager& manager, io::IQuarnXMLReader& reader, ISceneUserDataSerializer* userData,
          const char* fileName) {
    CSceneReader sceneReader(manager, reader, userData);
    // Text, comments and the declaration between top-level elements carry
    // nothing; starting only on elements puts the root at depth 0.
    while (reader.read()) {
        if (reader.getNodeType() == io::EXNT_ELEMENT)
            sceneReader.readNode(0);
    }
    if (!sceneReader.sawRoot()) {
        os::Printer::log("Scene file has no quarn_scene element: nothing was read", fileName, ELL_ERROR);
        return false;
    }
    return true;
}

} // namespace sceneFile
} // namespace scene
} // namespace quarn
