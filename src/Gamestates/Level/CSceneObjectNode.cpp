/*
 * Wraps engine scene nodes so that gameplay code can move, show and search them through its own
 * interfaces. A static Create function goes through Start, which builds a family and its first
 * view; GetChild and FindNode then ask that family for further views, which it makes on demand and
 * owns. Grab and Drop on a view are passed to the family, so a single count covers them all, and
 * at zero the family deletes itself together with its views. The box, plane and cylinder adapters
 * add calls that go straight to their procedural node.
 */
#include "Gamestates/Level/CSceneObjectNode.h"

#include "Quarn/SceneNodes/CBoxSceneNode.h"
#include "Quarn/SceneNodes/CCylinderSceneNode.h"
#include "Quarn/SceneNodes/CPlaneSceneNode.h"
#include "Quarn/SceneUtils.h"

#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ISceneNode.h"

#include <algorithm>

using quarn::scene::ISceneNode;

// The node must not be null: Start checks that before it builds a view. The family pointer is
// plain and uncounted, because the family owns the view and outlives it.
template <class TInterface>
TSceneObjectNode<TInterface>::TSceneObjectNode(ISceneNode* node, CSceneObjectNodeFamily* family)
    : m_node(node), m_family(family) {
    // Paired with the drop in the destructor. This reference keeps the scene node alive even after
    // it has been removed from its scene.
    m_node->grab();
}

template <class TInterface> TSceneObjectNode<TInterface>::~TSceneObjectNode() { m_node->drop(); }

template <class TInterface> void TSceneObjectNode<TInterface>::Grab() { m_family->Grab(); }

// May destroy this very view: when the count reaches zero the family deletes itself and its views,
// so a caller that has given up its last reference must not touch any node of the family again.
template <class TInterface> void TSceneObjectNode<TInterface>::Drop() { m_family->Drop(); }

template <class TInterface> void TSceneObjectNode<TInterface>::SetID(int id) { m_node->setID(id); }

template <class TInterface> void TSceneObjectNode<TInterface>::SetPosition(const quarn::core::vector3df& position) {
    // A node told of a position rebuilds its matrix in the frame's update:
    // only the objects that moved pay for it.
    if (m_node->getPosition() != position)
        m_node->setPosition(position);
}

template <class TInterface> quarn::core::vector3df TSceneObjectNode<TInterface>::GetPosition() const {
    return m_node->getPosition();
}

template <class TInterface> void TSceneObjectNode<TInterface>::SetRotation(const quarn::core::quaternion& rotation) {
    m_node->setRotation(rotation);
}

template <class TInterface> quarn::core::quaternion TSceneObjectNode<TInterface>::GetRotation() const {
    return m_node->getRotation();
}

template <class TInterface> void TSceneObjectNode<TInterface>::SetScale(const quarn::core::vector3df& scale) {
    m_node->setScale(scale);
}

template <class TInterface> void TSceneObjectNode<TInterface>::SetVisible(bool visible) { m_node->setVisible(visible); }

template <class TInterface> bool TSceneObjectNode<TInterface>::IsVisible() const { return m_node->isVisible(); }

template <class TInterface> quarn::core::aabbox3df TSceneObjectNode<TInterface>::GetBoundingBox() const {
    return m_node->getBoundingBox();
}

template <class TInterface> const char* TSceneObjectNode<TInterface>::GetName() const {
    const char* name = m_node->getName();
    // An unnamed node gives an empty string, so callers can compare or print the result without a
    // null check.
    return name ? name : "";
}

template <class TInterface> int TSceneObjectNode<TInterface>::GetChildCount() const {
    return int(m_node->getChildren().size());
}

// Walks the children from the first one, counting up to index, so the cost grows with the index.
// With three children, index 2 returns the third and index 3 runs off the end and returns null.
// The view handed out adds nothing to the count: a caller that wants to keep it beyond the
// object's node has to Grab it.
template <class TInterface> IGameObjectNode* TSceneObjectNode<TInterface>::GetChild(int index) const {
    if (index < 0)
        return nullptr;
    int at = 0;
    for (ISceneNode* child : m_node->getChildren())
        if (at++ == index)
            return m_family->ViewOf(child);
    return nullptr;
}

template <class TInterface> IGameObjectNode* TSceneObjectNode<TInterface>::FindNode(const char* name) {
    if (!name)
        return nullptr;
    ISceneNode* found = m_node->getSceneNodeFromName(name);
    // Going through ViewOf means that a repeated search for the same node returns the same view,
    // not a second wrapper.
    return found ? m_family->ViewOf(found) : nullptr;
}

// The leading :: in the body selects the free function; without it the name would resolve to this
// member, which takes one argument.
template <class TInterface> void TSceneObjectNode<TInterface>::SetRenderLayer(int layer) {
    ::SetRenderLayer(m_node, layer);
}

template <class TInterface> bool TSceneObjectNode<TInterface>::IsCulled() const {
    const quarn::scene::CSceneManager* scene = m_node->getSceneManager();
    // A node that has no scene manager counts as not culled.
    return scene && scene->isCulled(m_node);
}

// The member definitions live in this source file, so other files can link only against the
// instantiations listed here. A view over a further interface needs its own line.
template class TSceneObjectNode<IGameObjectNode>;
template class TSceneObjectNode<IBoxNode>;
template class TSceneObjectNode<ICylinderNode>;
template class TSceneObjectNode<IPlaneNode>;

namespace {

// The adapters keep the node a second time under its concrete type, because the base knows it only
// as ISceneNode. That second pointer takes no reference; the base's grab covers it, and the base
// destructor drops the node only after the adapter's own part is gone.
class CBoxObjectNode : public TSceneObjectNode<IBoxNode> {
public:
    CBoxObjectNode(CBoxSceneNode* node, CSceneObjectNodeFamily* family) : TSceneObjectNode(node, family), m_box(node) {}
    void Init() override { m_box->Init(); }
    void ChangeSize(const quarn::core::vector3df& size) override { m_box->ChangeSize(size); }
    void SetFaceType(int face, int type) override { m_box->SetFaceType(face, type); }
    void ChangeFaceColor(int face, quarn::video::SColor colour) override { m_box->ChangeFaceColor(face, colour); }

private:
    CBoxSceneNode* m_box;
};

class CPlaneObjectNode : public TSceneObjectNode<IPlaneNode> {
public:
    CPlaneObjectNode(CPlaneSceneNode* node, CSceneObjectNodeFamily* family)
        : TSceneObjectNode(node, family), m_plane(node) {}
    void Init() override { m_plane->Init(); }
    void ChangeSize(const quarn::core::vector2df& size) override { m_plane->ChangeSize(size); }
    void ChangeColor(quarn::video::SColor colour) override { m_plane->ChangeColor(colour); }
    void SetFaceType(int type) override { m_plane->SetFaceType(type); }

private:
    CPlaneSceneNode* m_plane;
};

class CCylinderObjectNode : public TSceneObjectNode<ICylinderNode> {
public:
    CCylinderObjectNode(CCylinderSceneNode* node, CSceneObjectNodeFamily* family)
        : TSceneObjectNode(node, family), m_cylinder(node) {}
    void Init() override { m_cylinder->Init(); }
    void ChangeTopColor(quarn::video::SColor colour) override { m_cylinder->ChangeTopColor(colour); }
    void ChangeBottomColor(quarn::video::SColor colour) override { m_cylinder->ChangeBottomColor(colour); }
    void ChangeEvenFacesColor(quarn::video::SColor colour) override { m_cylinder->ChangeEvenFacesColor(colour); }
    void ChangeOddFacesColor(quarn::video::SColor colour) override { m_cylinder->ChangeOddFacesColor(colour); }
    void SetTopFaceType(int type) override { m_cylinder->SetTopFaceType(type); }
    void SetBottomFaceType(int type) override { m_cylinder->SetBottomFaceType(type); }
    void SetSectorsFaceType(int type) override { m_cylinder->SetSectorsFaceType(type); }
    void EnableClosed(bool closed) override { m_cylinder->EnableClosed(closed); }
    void ChangeNoSectors(int sectors) override { m_cylinder->ChangeNoSectors(sectors); }
    void SetNoSectorsEnabled(int sectors) override { m_cylinder->SetNoSectorsEnabled(sectors); }
    void ChangeRadius(float radius) override { m_cylinder->ChangeRadius(radius); }
    void ChangeHeight(float height) override { m_cylinder->ChangeHeight(height); }

private:
    CCylinderSceneNode* m_cylinder;
};

} // namespace

// Runs from Drop alone. The first node is taken out of its parent while its view still holds a
// reference, so remove cannot destroy it before the views are cleared.
CSceneObjectNodeFamily::~CSceneObjectNodeFamily() {
    // The node is destroyed at its last drop: whatever scene it still stands
    // in lets it go too.
    if (m_firstScene && m_firstScene->getParent())
        m_firstScene->remove();
    // The views of descendants before the first view, which holds their tree.
    auto first = m_views.find(m_firstScene);
    // Declared outside the if so that it lives to the end of the destructor: the first view is
    // then destroyed after m_views.clear() has dropped the descendants' nodes. A map cleared in
    // one go would follow pointer order instead.
    std::unique_ptr<IGameObjectNode> keep;
    if (first != m_views.end()) {
        keep = std::move(first->second);
        m_views.erase(first);
    }
    m_views.clear();
}

// The count belongs to the family, not to one view, so Drop may be called on a different view than
// the one that was grabbed.
void CSceneObjectNodeFamily::Drop() {
    if (--m_references == 0)
        delete this;
}

// TView is the adapter to build and TNode the concrete node type its constructor takes. A null
// node yields null and no family. The new family starts with a count of one, which passes to the
// caller, who ends it with Drop on the returned view.
template <class TView, class TNode> TView* CSceneObjectNodeFamily::Start(TNode* node) {
    if (!node)
        return nullptr;
    CSceneObjectNodeFamily* family = new CSceneObjectNodeFamily();
    TView* view = new TView(node, family);
    family->m_firstScene = node;
    // The first view sits in the same map as the others, so a later ViewOf for this node finds the
    // adapter and does not make a plain view in its place.
    family->m_views[node].reset(view);
    return view;
}

CSceneObjectNode* CSceneObjectNodeFamily::Create(ISceneNode* node) { return Start<CSceneObjectNode>(node); }

IBoxNode* CSceneObjectNodeFamily::CreateBox(CBoxSceneNode* node) { return Start<CBoxObjectNode>(node); }

ICylinderNode* CSceneObjectNodeFamily::CreateCylinder(CCylinderSceneNode* node) {
    return Start<CCylinderObjectNode>(node);
}

IPlaneNode* CSceneObjectNodeFamily::CreatePlane(CPlaneSceneNode* node) { return Start<CPlaneObjectNode>(node); }

// Each instantiation of the template is a separate class with no common base that holds the scene
// node, so the types are tried one by one. The adapters match through their template base. A null
// argument fails each cast and returns null.
ISceneNode* CSceneObjectNodeFamily::SceneNodeOf(IGameObjectNode* node) {
    if (auto* plain = dynamic_cast<TSceneObjectNode<IGameObjectNode>*>(node))
        return plain->GetSceneNode();
    if (auto* box = dynamic_cast<TSceneObjectNode<IBoxNode>*>(node))
        return box->GetSceneNode();
    if (auto* cylinder = dynamic_cast<TSceneObjectNode<ICylinderNode>*>(node))
        return cylinder->GetSceneNode();
    if (auto* plane = dynamic_cast<TSceneObjectNode<IPlaneNode>*>(node))
        return plane->GetSceneNode();
    return nullptr;
}

IGameObjectNode* CSceneObjectNodeFamily::ViewOf(ISceneNode* node) {
    // Indexing the map inserts an empty slot for an unknown node, which is filled just below. The
    // raw pointer works as a key because the view grabs its node, so the address cannot pass to
    // another node while the entry exists.
    std::unique_ptr<IGameObjectNode>& view = m_views[node];
    if (!view)
        view.reset(new CSceneObjectNode(node, this));
    return view.get();
}
