/*
 * Turns recipes for small animations into a database in memory that tests can read back. A recipe
 * goes through the writer into a byte buffer, the buffer is viewed as a container, and the image
 * is created over that container. Records, key data and accessors are then fetched from the image,
 * so a test has to check that it is set first. The event log stands apart from this and only
 * collects what a callback receives.
 */
#pragma once

// Animations written by the database writer into an image read in place,
// and accessors over them with the key data of the image's one segment.

#include "quarn/collada/animation/IAnimationTrackEx.h"
#include "quarn/collada/animation/IEventsManager.h"
#include "quarn/collada/animation/SAnimationAccessor.h"
#include "quarn/collada/database/CDatabaseImage.h"
#include "writers/ColladaDbWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvtest {

using quarn::collada::IAnimationTrackEx;
using quarn::collada::SAnimationAccessor;
using kvwriters::SAnimationRecipe;

// One channel of type on target with one sampler of the times and values.
inline SAnimationRecipe animationRecipe(const char* id, const char* target, quarn::u32 type,
                                        std::vector<quarn::u32> times, std::vector<float> values,
                                        quarn::u32 components = 1) {
    SAnimationRecipe a;
    a.id = id;
    kvwriters::SAnimationChannel c;
    c.target = target;
    c.type = type;
    a.channels.push_back(c);
    // Times and values are pushed once each, as a pair for the single channel above.
    a.times.push_back(times);
    a.values.push_back(values);
    a.components = components;
    return a;
}
inline SAnimationRecipe animationRecipe(quarn::u32 type, std::vector<quarn::u32> times, std::vector<float> values,
                                        quarn::u32 components = 1) {
    return animationRecipe("a", "t", type, times, values, components);
}

// What an events callback was given, as "name@delay", taken in batches.
struct SEventLog {
    std::vector<std::string> events;
    // Static, so it can be passed as a plain callback; user must point to an SEventLog. Name "B"
    // with delay 20 is kept as "B@20".
    static void record(const quarn::collada::STriggeredEvent& e, void* user) {
        static_cast<SEventLog*>(user)->events.push_back(std::string(e.name) + "@" + std::to_string(e.delay));
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        // The swap leaves the log empty, so the next batch holds only later events.
        out.swap(events);
        return out;
    }
};

struct SAnimatedImage {
    explicit SAnimatedImage(const std::vector<SAnimationRecipe>& recipes) {
        kvwriters::ColladaDbWriter db;
        kvwriters::writeAnimations(db, recipes, 1000000);
        bytes = db.build();
        container = quarn::res::CContainer::view(bytes.data(), static_cast<quarn::u32>(bytes.size()), "a.bdae", 0);
        // When the view fails, image stays null and error still reads EDE_NONE, so test image
        // rather than error alone.
        if (container)
            image = quarn::collada::CDatabaseImage::create(container, &error);
    }
    explicit SAnimatedImage(const SAnimationRecipe& recipe) : SAnimatedImage(std::vector<SAnimationRecipe>{recipe}) {}

    quarn::collada::db::SAnimationRecord animation(quarn::u32 index = 0) const {
        return image->get<quarn::collada::db::SAnimationRecord>(quarn::collada::db::EL_ANIMATIONS, index);
    }
    quarn::collada::db::SKeyDataRecord keyData() const {
        quarn::collada::db::SSegmentRecord segment;
        // Only the SRecord base is assigned; segment 0 must exist.
        static_cast<quarn::collada::SRecord&>(segment) = image->getSegments()[0];
        return segment.embeddedData();
    }
    SAnimationAccessor accessor(const IAnimationTrackEx* track, quarn::u32 index = 0,
                                SAnimationAccessor::SKeyCache* cache = 0) const {
        return SAnimationAccessor(animation(index), track, keyData(), cache);
    }

    // Declared before container and image, so it is destroyed after them.
    std::vector<unsigned char> bytes;
    boost::intrusive_ptr<quarn::res::CContainer> container;
    boost::intrusive_ptr<quarn::collada::CDatabaseImage> image;
    quarn::collada::CDatabaseImage::E_DATABASE_ERROR error = quarn::collada::CDatabaseImage::EDE_NONE;
};

} // namespace kvtest
