#pragma once

// The sample level written into the working directory for the headless
// runner's load path (with its trigger object, drawn as a box), its
// database naming a model for every unit template and each model a box of
// the given size in "app/native/data/"; and the
// camera the game camera's place stands for when a scene draws it.
#include "headlessmatch/CMatchRunner.h"
#include "quarn/scene/CCameraSceneNode.h"
#include "quarn/scene/CSceneManager.h"
#include "writers/FileOutput.h"
#include "writers/GameDbSample.h"
#include "writers/SampleLevel.h"
#include "writers/SampleModels.h"

#include <string>
#include <vector>

namespace kvlevel {

const int SampleTemplates = 24;

// False when a file cannot be written. Animated, the models are skinned
// with their clips, every template animates from its model and the runner
// reads the clips from the data folder. With a laser template, that
// template fires the sample laser.
// With more than one rock, the level holds the sample's rock field
// (BuildSampleRockField) and "rock.bdae" is the unit's box, unskinned, at
// rockSize.
inline bool writeSampleLevel(int side, int entities, const std::vector<int>& uniqueIds, const float (&unitSize)[3],
                             CMatchRunner::SSetup& setup, bool animated = false, int laserTemplate = -1,
                             int rocks = 1, const float (&rockSize)[3] = {60, 60, 50}) {
    std::vector<std::string> models;
    kvwriters::SSampleModel unit;
    unit.id = "unit";
    unit.texture = "unit.tga";
    unit.animated = animated;
    for (int a = 0; a < 3; ++a)
        unit.size[a] = unitSize[a];
    const std::vector<unsigned char> model = kvwriters::buildSampleModel(unit);
    for (int i = 0; i < SampleTemplates; ++i) {
        models.push_back("unit" + std::to_string(i) + ".bdae");
        if (!kvwriters::writeFile("app/native/data/" + models.back(), model))
            return false;
    }
    if (rocks > 1) {
        kvwriters::SSampleModel rock = unit;
        rock.id = "rock";
        rock.animated = false;
        for (int a = 0; a < 3; ++a)
            rock.size[a] = rockSize[a];
        if (!kvwriters::writeFile("app/native/data/rock.bdae", kvwriters::buildSampleModel(rock)))
            return false;
    }
    const kvwriters::SampleLevel level = rocks > 1 ? kvwriters::BuildSampleRockField(side, entities, uniqueIds, rocks)
                                                   : kvwriters::BuildSampleLevel(side, entities, uniqueIds, true);
    const kvwriters::GameDbSample database = kvwriters::BuildGameDbSample(SampleTemplates, nullptr, &models, animated, laserTemplate);
    if (animated)
        setup.animationRoot = std::string("app/native/data");
    setup.levelFile = "sample.lvc";
    setup.libraryFile = "gol.bin";
    setup.database = database.database;
    setup.strings = database.strings;
    return kvwriters::writeFile(setup.levelFile, level.level) && kvwriters::writeFile(setup.libraryFile, level.library);
}

// A camera at position looking at target, z up, made the scene's active
// one; the scene holds it.
inline quarn::scene::CCameraSceneNode* addCamera(quarn::scene::CSceneManager& scene,
                                                  const quarn::core::vector3df& position,
                                                  const quarn::core::vector3df& target, float farValue) {
    quarn::scene::CCameraSceneNode* camera = new quarn::scene::CCameraSceneNode(-1, position, target, false);
    camera->setUpVector(quarn::core::vector3df(0, 0, 1));
    camera->setFarValue(farValue);
    scene.getRootSceneNode()->addChild(camera);
    scene.setActiveCamera(camera);
    camera->drop();
    return camera;
}

} // namespace kvlevel
