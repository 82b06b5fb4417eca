#pragma once

#include "Gameplay/Core/Components/CComponentTemplate.h"
#include "Gameplay/Core/Components/IAnimationComponent.h"
#include "Gameplay/Core/Components/IAnimationPlayer.h"
#include "Gameplay/Core/Components/IEffectComponent.h"
#include "Gameplay/Core/Components/IGameObjectHost.h"
#include "Gameplay/Core/Components/IGameObjectMaterials.h"
#include "Gameplay/Core/Components/IGameObjectNode.h"
#include "support/sim/RecordingGeometryNodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A scene node for game-object tests: a named tree that keeps what it was
// last given and counts the rotations it received. Children are owned by
// their parent; the references a game object takes are counted, not freed.
class RecordingSceneNode : public IGameObjectNode {
public:
    explicit RecordingSceneNode(std::string nodeName = std::string()) : name(std::move(nodeName)) {}

    RecordingSceneNode* AddChild(const std::string& childName) {
        children.push_back(std::make_unique<RecordingSceneNode>(childName));
        return children.back().get();
    }

    void Grab() override { ++references; }
    void Drop() override { --references; }
    void SetID(int newId) override { id = newId; }
    void SetPosition(const quarn::core::vector3df& p) override { position = p; }
    quarn::core::vector3df GetPosition() const override { return position; }
    void SetRotation(const quarn::core::quaternion& q) override {
        rotation = q;
        ++rotationsSet;
    }
    quarn::core::quaternion GetRotation() const override { return rotation; }
    void SetScale(const quarn::core::vector3df& s) override { scale = s; }
    void SetVisible(bool v) override { visible = v; }
    bool IsVisible() const override { return visible; }
    quarn::core::aabbox3df GetBoundingBox() const override { return box; }
    const char* GetName() const override { return name.c_str(); }
    int GetChildCount() const override { return int(children.size()); }
    IGameObjectNode* GetChild(int index) const override {
        return (index >= 0 && index < GetChildCount()) ? children[size_t(index)].get() : nullptr;
    }
    IGameObjectNode* FindNode(const char* wanted) override {
        if (name == wanted)
            return this;
        for (const std::unique_ptr<RecordingSceneNode>& child : children) {
            if (IGameObjectNode* found = child->FindNode(wanted))
                return found;
        }
        return nullptr;
    }
    void SetRenderLayer(int layer) override {
        renderLayer = layer;
        for (const std::unique_ptr<RecordingSceneNode>& child : children)
            child->SetRenderLayer(layer);
    }
    bool IsCulled() const override { return culled; }

    std::string name;
    std::vector<std::unique_ptr<RecordingSceneNode>> children;
    int references = 0;
    int id = 0;
    quarn::core::vector3df position;
    quarn::core::quaternion rotation;
    int rotationsSet = 0;
    quarn::core::vector3df scale{1, 1, 1};
    bool visible = true;
    bool culled = false;
    int renderLayer = 0;
    // Where the host put the node: under the scene's root or not.
    bool inScene = false;
    // The player the host recoloured the node for, 0 none.
    int colouredFor = 0;
    quarn::core::aabbox3df box{0, 0, 0, 0, 0, 0};
};

// Material sets for tests: each call written down as text.
class RecordingMaterials : public IGameObjectMaterials {
public:
    // Files load while *loads is set.
    RecordingMaterials(std::vector<std::string>* log, const bool* loads) : calls(log), loadable(loads) {}
    bool AddMaterialSet(const char* file, const char* material, int layer, bool clone) override {
        calls->push_back(std::string("add ") + file + " " + material + " " + std::to_string(layer) + (clone ? " clone" : ""));
        return *loadable;
    }
    void SwitchToSet(int set) override { calls->push_back("switch " + std::to_string(set)); }
    void EnableTransparency(int set, quarn::video::SColor c, int layer, bool forceBlend, bool additive) override {
        char text[96];
        std::snprintf(text, sizeof(text), "enable %d %08x %d%s%s", set, c.color, layer, forceBlend ? " forced" : "",
                      additive ? " additive" : "");
        calls->push_back(text);
    }
    void DisableTransparency(int set) override { calls->push_back("disable " + std::to_string(set)); }

    std::vector<std::string>* calls;
    const bool* loadable;
};

// The presentation side of game objects, for tests: a clock, the menu flag
// and the device kind as fields; mesh nodes come from a list prepared by
// the test (null once it runs out), each handed out with one reference.
class RecordingGameObjectHost : public IGameObjectHost {
public:
    bool IsMenuLevel() const override { return menuLevel; }
    uint32_t GetFrameTime() const override { return frameTime; }
    bool IsOpenGL11() const override { return openGL11; }
    IGameObjectNode* CreateMeshNode(const std::string& file) override {
        meshFiles.push_back(file);
        return HandOut();
    }
    IGameObjectNode* CreateLaserNode() override {
        ++lasersMade;
        return HandOut();
    }
    // Procedural nodes are made while makeGeometry is set, kept here.
    IBoxNode* CreateBoxNode() override { return Keep(boxes); }
    IPlaneNode* CreatePlaneNode() override { return Keep(planes); }
    ICylinderNode* CreateCylinderNode() override { return Keep(cylinders); }
    // Animation players have the clip list below (clip i spans 1000 i to
    // 1000 i + 1000 ms, or the lengths given); the files asked for are kept.
    IAnimationPlayer* CreateAnimationPlayer(const std::string& file, IGameObjectNode* node,
                                            IAnimationEventSink* sink) override;
    IGameObjectMaterials* CollectMaterials(IGameObjectNode* node, IGameObjectNode* shadow) override {
        (void)node;
        materialCalls.push_back(std::string("collect") + (shadow ? " with shadow" : ""));
        return new RecordingMaterials(&materialCalls, &materialsLoad);
    }
    void StartEffect(CGameObject* object, const std::string& effect, const std::string& nodeName) override {
        (void)object;
        effects.push_back(effect + "@" + nodeName);
    }
    void SetTexturePlayer(int playerId) override {
        texturePlayer = playerId;
        texturePlayers.push_back(playerId);
    }
    void RecolourNode(IGameObjectNode* node, int playerId) override {
        if (RecordingSceneNode* recorded = dynamic_cast<RecordingSceneNode*>(node))
            recorded->colouredFor = playerId;
    }
    void AttachToScene(IGameObjectNode* node) override {
        if (RecordingSceneNode* recorded = dynamic_cast<RecordingSceneNode*>(node))
            recorded->inScene = true;
        ++attached;
    }
    void DetachFromScene(IGameObjectNode* node) override {
        if (RecordingSceneNode* recorded = dynamic_cast<RecordingSceneNode*>(node))
            recorded->inScene = false;
        ++detached;
    }
    // The static batch: the nodes of each compile; it holds every node but
    // those listed in refused.
    bool IsStaticBatchingEnabled() const override { return staticBatching; }
    std::vector<bool> CompileStaticBatch(const std::vector<IGameObjectNode*>& compiled) override {
        batchCompiles.push_back(compiled);
        std::vector<bool> held;
        for (IGameObjectNode* node : compiled)
            held.push_back(std::find(refused.begin(), refused.end(), node) == refused.end());
        return held;
    }
    void ReleaseStaticBatch() override { ++batchReleases; }

    bool staticBatching = false;
    std::vector<std::vector<IGameObjectNode*>> batchCompiles;
    std::vector<IGameObjectNode*> refused;
    int batchReleases = 0;
    bool menuLevel = false;
    uint32_t frameTime = 0;
    bool openGL11 = false;
    std::vector<std::unique_ptr<RecordingSceneNode>> nodes;
    size_t nextNode = 0;
    std::vector<std::string> meshFiles;
    int lasersMade = 0;
    std::vector<std::string> clips;
    std::vector<int> clipLengths;
    std::vector<std::string> animationFiles;
    std::vector<std::string> effects;
    std::vector<std::string> materialCalls;
    bool materialsLoad = true;
    // The last player made.
    class RecordingAnimationPlayer* player = nullptr;
    int texturePlayer = -1;
    std::vector<int> texturePlayers;
    bool makeGeometry = true;
    std::vector<std::unique_ptr<RecordingBoxNode>> boxes;
    std::vector<std::unique_ptr<RecordingPlaneNode>> planes;
    std::vector<std::unique_ptr<RecordingCylinderNode>> cylinders;
    int attached = 0;
    int detached = 0;

private:
    template <class TNode> TNode* Keep(std::vector<std::unique_ptr<TNode>>& kept) {
        if (!makeGeometry)
            return nullptr;
        kept.push_back(std::make_unique<TNode>());
        kept.back()->references = 1;
        return kept.back().get();
    }
    IGameObjectNode* HandOut() {
        if (nextNode >= nodes.size())
            return nullptr;
        RecordingSceneNode* node = nodes[nextNode++].get();
        ++node->references;
        return node;
    }
};

// An animation component over a fixed clip list, recording what it plays.
class RecordingAnimationComponent : public IAnimationComponent {
public:
    explicit RecordingAnimationComponent(std::vector<std::string> clipNames = {}) : clips(std::move(clipNames)) {}

    void Update(int dt) override { updates.push_back(dt); }
    int FindClip(const char* name) const override {
        for (size_t i = 0; i < clips.size(); ++i) {
            if (name && clips[i] == name)
                return int(i);
        }
        return -1;
    }
    void PlayClip(int clipId) override {
        played.push_back(clipId);
        if (hasController)
            controller.clipId = clipId;
    }
    SAnimationController* GetController() override { return hasController ? &controller : nullptr; }
    void SetCurrentAnimationTime(int ms) override { time = ms; }

    std::vector<std::string> clips;
    bool hasController = true;
    SAnimationController controller;
    std::vector<int> played;
    std::vector<int> updates;
    int time = -1;
};

// An effect component that records being stopped and paused.
class RecordingEffectComponent : public IEffectComponent {
public:
    explicit RecordingEffectComponent(std::string effectName = "fx") : name(std::move(effectName)) {}

    void Update(int dt) override { (void)dt; }
    void Stop() override { ++stops; }
    void Pause(bool p) override { paused = p; }
    const std::string& GetEffectName() const override { return name; }

    std::string name;
    int stops = 0;
    bool paused = false;
};

// A component of any type that counts its updates.
class CountingComponent : public IComponent {
public:
    explicit CountingComponent(int componentType) : type(componentType) {}
    void Update(int dt) override {
        (void)dt;
        ++updates;
    }
    void ResetComponent() override { ++resets; }
    int GetType() const override { return type; }

    int type;
    int updates = 0;
    int resets = 0;
};

// An animation file's clips on the engine side, recording the instants it
// is told to show, the spans of events reported and the poses evaluated.
class RecordingAnimationPlayer : public IAnimationPlayer {
public:
    int GetClipCount() const override { return int(clips.size()); }
    const SClip* GetClip(int id) const override {
        return (id >= 0 && id < GetClipCount()) ? &clips[size_t(id)] : nullptr;
    }
    void SetInstant(int ms) override { instants.push_back(ms); }
    void ReportEvents(int from, int to, int clipStart, int clipEnd) override {
        reported.push_back({from, to});
        (void)clipStart;
        (void)clipEnd;
    }
    void Animate() override { ++animated; }

    std::vector<std::string> names;
    std::vector<SClip> clips;
    IAnimationEventSink* sink = nullptr;
    std::vector<int> instants;
    std::vector<std::pair<int, int>> reported;
    int animated = 0;
};

inline IAnimationPlayer* RecordingGameObjectHost::CreateAnimationPlayer(const std::string& file, IGameObjectNode* node,
                                                                       IAnimationEventSink* sink) {
    (void)node;
    animationFiles.push_back(file);
    RecordingAnimationPlayer* made = new RecordingAnimationPlayer();
    made->names = clips;
    int start = 0;
    for (size_t i = 0; i < clips.size(); ++i) {
        const int length = i < clipLengths.size() ? clipLengths[i] : 1000;
        made->clips.push_back({nullptr, start, start + length});
        start += length;
    }
    for (size_t i = 0; i < clips.size(); ++i)
        made->clips[i].name = made->names[i].c_str();
    made->sink = sink;
    player = made;
    return made;
}
