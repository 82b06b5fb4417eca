// The application's 2D drawing operations for the interface code: filled and
// outlined rectangles, four-colour rectangles, the clip of a textured quad
// and the loading image. They draw through the device's 2D driver; a colour
// below full alpha turns blending on.
#include "Application/Application.h"

#include <cstdio>

#include "Application/AppPlaybook.h"
#include "Application/Presentation/CPresentationRandom.h"
#include "Gameplay/Core/Level/LevelInfo.h"
#include "Interface/CBufferContainerQuads.h"
#include "Interface/Clip2D.h"
#include "Quarn/Io/CCustomFileSystem.h"
#include "quarn/core/IDevice.h"
#include "quarn/video/draw2d/C2DDriver.h"
#include "quarn/video/driver/IVideoDriver.h"
#include "quarn/video/driver/material/CMaterial.h"
#include "quarn/video/driver/renderer/CMaterialRendererManager.h"
#include "quarn/video/shader/EMaterialType.h"
#include "quarn/video/texture/CTextureManager.h"

using quarn::f32;
using quarn::s32;
using quarn::core::position2di;
using quarn::core::rect;
using quarn::video::C2DDriver;
using quarn::video::ITexture;
using quarn::video::IVideoDriver;
using quarn::video::SColor;

namespace {

bool isTranslucent(SColor color) {
    return color.getAlpha() < 255;
}

} // namespace

void Application::draw2DRectangle(IVideoDriver* driver, const rect<s32>& destination, const rect<s32>& source,
                                  const SColor* colors, const rect<s32>* clip) {
    if (m_quadBatcher)
        m_quadBatcher->add2DRectangle(destination, source, colors, clip);
    else if (driver)
        driver->draw2DRectangle(destination, source, colors, clip);
}

void Application::set2DTexture(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture, bool alpha) {
    // The batcher picks its own blending material for the texture.
    if (m_quadBatcher)
        m_quadBatcher->set2DTexture(texture);
    else if (driver)
        C2DDriver::set2DTexture(driver, texture, alpha);
}

void Application::SetQuadBatcher(std::unique_ptr<CBufferContainerQuads> batcher) {
    m_quadBatcher = std::move(batcher);
}

void Application::FillRectangle(SColor color, const rect<s32>& rectangle) {
    FillRectangle(GetVideoDriver(), color, rectangle);
}

void Application::FillRectangle(IVideoDriver* driver, SColor color, const rect<s32>& rectangle) {
    if (!driver)
        return;
    quarn::video::CMaterialRendererManager* manager = driver->getMaterialRendererManager();
    boost::intrusive_ptr<quarn::video::CMaterial> material;
    if (manager)
        material = manager->getMaterialInstance(
            manager->createMaterialRenderer(quarn::video::EMT_UNLIT_NON_TEXTURED_NO_DEPTH));
    driver->setMaterial(material, material ? material->getTechnique() : IVideoDriver::NO_TECHNIQUE);
    // The 2D driver has one untextured material, and it blends: asking it
    // for an opaque colour would blend too, so an opaque fill stays on the
    // plain material above.
    if (isTranslucent(color))
        C2DDriver::set2DTexture(driver, boost::intrusive_ptr<ITexture>(), true);
    const SColor colors[4] = {color, color, color, color};
    driver->draw2DRectangle(rectangle, rect<s32>(0, 0, 0, 0), colors, nullptr);
}

void Application::FillRectangleWithColors(const SColor* colors, const rect<s32>& rectangle) {
    IVideoDriver* driver = GetVideoDriver();
    if (!driver || !colors)
        return;
    const bool translucent = isTranslucent(colors[0]) || isTranslucent(colors[1]) || isTranslucent(colors[2]) ||
                             isTranslucent(colors[3]);
    set2DTexture(driver, boost::intrusive_ptr<ITexture>(), translucent);
    draw2DRectangle(driver, rectangle, rect<s32>(0, 0, 0, 0), colors, nullptr);
}

void Application::DrawRectangle(SColor color, const rect<s32>& rectangle) {
    IVideoDriver* driver = GetVideoDriver();
    if (!driver)
        return;
    set2DTexture(driver, boost::intrusive_ptr<ITexture>(), isTranslucent(color));
    const position2di upperLeft = rectangle.UpperLeftCorner;
    const position2di lowerRight = rectangle.LowerRightCorner;
    const position2di upperRight(lowerRight.X, upperLeft.Y);
    const position2di lowerLeft(upperLeft.X, lowerRight.Y);
    C2DDriver::draw2DLine(driver, upperLeft, upperRight, color);
    C2DDriver::draw2DLine(driver, upperLeft, lowerLeft, color);
    C2DDriver::draw2DLine(driver, lowerRight, upperRight, color);
    C2DDriver::draw2DLine(driver, lowerRight, lowerLeft, color);
}

bool Application::clip(rect<s32>& rectangle, rect<f32>& texture, const rect<s32>& clipRect, SColor* colors) {
    return Clip2DRectangle(rectangle, texture, clipRect, colors);
}

boost::intrusive_ptr<ITexture> Application::GetLoadingTexture(const LevelInfo* level, int& number) {
    IVideoDriver* driver = GetVideoDriver();
    quarn::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    if (!textures)
        return boost::intrusive_ptr<ITexture>();
    boost::intrusive_ptr<ITexture> texture;
    char name[256];
    // Skirmish maps have no loading image of their own.
    if (level && !level->skirmishMap) {
        std::snprintf(name, sizeof(name), "loading_%s%s.tga", level->baseName.c_str(), "_highres");
        // Most levels have none: only a picture that is loaded or in a file
        // is asked for, so that the texture manager reports no missing file.
        const bool loaded = textures->getRegistry().getId(name) != quarn::video::CTextureManager::TRegistry::InvalidId;
        if (loaded || (g_FileSystem && g_FileSystem->existFile(name)))
            texture = textures->getTexture(name);
        number = -1;
    }
    if (!texture) {
        number = CPresentationRandom::random(1, 4);
        std::snprintf(name, sizeof(name), "load_0%d.tga", number);
        texture = textures->getTexture(name);
    }
    return texture;
}

void Application::RenderLoadingTexture(const boost::intrusive_ptr<ITexture>& texture) {
    IVideoDriver* driver = GetVideoDriver();
    if (!driver || !texture)
        return;
    C2DDriver::draw2DImage(driver, texture, rect<s32>(0, 0, SCR_W, SCR_H), rect<s32>(1, 1, SCR_W - 1, SCR_H - 1),
                           nullptr, nullptr, true);
}
