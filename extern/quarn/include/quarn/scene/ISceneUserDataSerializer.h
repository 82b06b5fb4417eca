#pragma once

namespace quarn {
namespace io {
class IAttributes;
}
namespace scene {

class ISceneNode;

// A caller's own values stored beside each node of a scene file. Not
// reference counted: the caller keeps it alive for the save or load.
class ISceneUserDataSerializer {
public:
    virtual ~ISceneUserDataSerializer() {}

    // After a node and everything inside its element were read.
    virtual void onNodeLoaded(ISceneNode* node) = 0;
    // Once for every collection stored in the node's user data; the
    // collection is the reader's and lives only for the call.
    virtual void onUserDataLoaded(ISceneNode* node, const io::IAttributes* userData) = 0;
    // For every node written: a new collection (the writer drops it) or null
    // for none.
    virtual io::IAttributes* buildUserData(ISceneNode* node) = 0;
};

} // namespace scene
} // namespace quarn
