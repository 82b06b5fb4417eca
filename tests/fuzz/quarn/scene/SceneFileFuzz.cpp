// Loads arbitrary bytes as a scene file into a scene manager over the null
// driver, saves what was built and loads that again, so that a trusted
// nesting, a node made from a hostile type name or a leak shows up under the
// sanitizers. Every standard node type and animator can be made: the
// document picks them, and a few frames run the animators on what was read.

#include "quarn/io/CFileSystem.h"
#include "quarn/io/CMemoryWriteFile.h"
#include "quarn/io/attributes/IAttributes.h"
#include "quarn/io/file/IReadFile.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/scene/ISceneUserDataSerializer.h"
#include "quarn/video/driver/CNullDriver.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace quarn;

namespace {

// Reads every user-data collection it is handed and stores one value per node.
class CTouchingSerializer : public scene::ISceneUserDataSerializer {
public:
    void onNodeLoaded(scene::ISceneNode*) override { ++m_loaded; }
    void onUserDataLoaded(scene::ISceneNode*, const io::IAttributes* userData) override {
        for (s32 i = 0; i < userData->getAttributeCount(); ++i)
            m_sum += userData->getString(i).size();
    }
    io::IAttributes* buildUserData(scene::ISceneNode* node) override {
        io::IAttributes* attributes = io::createAttributes();
        attributes->addInt("Id", node->getID(), false);
        return attributes;
    }

private:
    size_t m_loaded = 0;
    size_t m_sum = 0;
};

bool loadFrom(scene::CSceneManager& manager, const void* bytes, size_t size, CTouchingSerializer* serializer) {
    io::IReadFile* file = manager.getFileSystem()->createMemoryReadFile(const_cast<void*>(bytes), (s32)size,
                                                                         "fuzz.xml");
    const bool loaded = manager.loadScene(file, serializer);
    file->drop();
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    video::CNullDriver* driver = new video::CNullDriver(video::SDriverCreationParameters());
    boost::intrusive_ptr<io::IFileSystem> fileSystem(new io::CFileSystem());
    CTouchingSerializer serializer;
    {
        boost::intrusive_ptr<scene::CSceneManager> first(new scene::CSceneManager(driver, fileSystem), false);
        loadFrom(*first, data, size, &serializer);
        for (u32 time : {0u, 1000u, 0x7FFFFFFFu, 0xFFFFFFF0u})
            first->getRootSceneNode()->onAnimate(time);
        first->clearDeletionList();

        boost::intrusive_ptr<io::CMemoryWriteFile> saved(new io::CMemoryWriteFile(), false);
        first->saveScene(saved.get(), &serializer);
        boost::intrusive_ptr<scene::CSceneManager> second(new scene::CSceneManager(driver, fileSystem), false);
        if (saved->getBufferSize())
            loadFrom(*second, saved->getBuffer(), saved->getBufferSize(), &serializer);
    }
    driver->drop();
    return 0;
}
