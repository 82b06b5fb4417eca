#pragma once

// What an llvmpipe test of Collada scenes draws with: a headless GL ES 2
// context, the GL ES 2 driver reading the test's data folder, a resource
// file manager with the driver's textures and a scene manager, set up and
// let go in the order they need each other. Construct it inside the test's
// temporary data folder and engine run; skip the test when open fails.

#include "quarn/collada/CResFileManager.h"
#include "quarn/io/CFileSystem.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/gles2/createOpenGLES2Driver.h"
#include "support/HeadlessGL.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <boost/intrusive_ptr.hpp>

namespace kvtest {

class CColladaGLFrame {
public:
    CColladaGLFrame() = default;
    CColladaGLFrame(const CColladaGLFrame&) = delete;
    CColladaGLFrame& operator=(const CColladaGLFrame&) = delete;
    ~CColladaGLFrame() {
        if (!driver)
            return;
        // What was built goes first: it holds its files and materials.
        if (smgr)
            smgr->getRootSceneNode()->removeAll();
        driver->setMaterial(boost::intrusive_ptr<quarn::video::CMaterial>(), quarn::video::IVideoDriver::NO_TECHNIQUE);
        if (files)
            files->drop();
        smgr.reset();
        driver->getMaterialRendererManager()->clearUnusedInstances();
        driver->drop();
        gl.close();
    }

    // False without a headless context or a driver.
    bool open(int width, int height) {
        if (!gl.open(width, height))
            return false;
        fs = new quarn::io::CFileSystem();
        quarn::video::SDriverCreationParameters parameters;
        parameters.fileSystem = fs.get();
        parameters.windowSize = quarn::core::dimension2di(width, height);
        driver = quarn::video::createOpenGLES2Driver(parameters);
        if (!driver)
            return false;
        files = new quarn::collada::CResFileManager(fs.get());
        files->setTextureManager(driver->getTextureManager());
        smgr = boost::intrusive_ptr<quarn::scene::CSceneManager>(new quarn::scene::CSceneManager(driver, fs), false);
        files->setSceneManager(smgr.get());
        return true;
    }

    // A camera of aspect 1 at from looking at to, made the active one.
    quarn::scene::CCameraSceneNode* addCamera(const quarn::core::vector3df& from, const quarn::core::vector3df& to) {
        quarn::scene::CCameraSceneNode* camera = new quarn::scene::CCameraSceneNode(-1, from, to, false);
        camera->setAspectRatio(1.0f);
        smgr->getRootSceneNode()->addChild(camera);
        camera->drop();
        smgr->setActiveCamera(camera);
        return camera;
    }

    void draw(quarn::video::SColor clear) {
        driver->setClearColor(clear);
        driver->beginScene();
        driver->clearBuffers(3);
        smgr->update(0);
        smgr->drawAll();
        driver->endScene();
    }

#if defined(__SANITIZE_ADDRESS__)
    // llvmpipe keeps the code it compiles for the first draws.
    __lsan::ScopedDisabler mesaCaches;
#endif
    HeadlessGL gl;
    boost::intrusive_ptr<quarn::io::IFileSystem> fs;
    quarn::video::IVideoDriver* driver = 0;
    quarn::collada::CResFileManager* files = 0;
    boost::intrusive_ptr<quarn::scene::CSceneManager> smgr;
};

} // namespace kvtest
