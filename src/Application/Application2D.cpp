// The application's 2D drawing operations for the interface code: filled and
// outlined rectangles, four-colour rectangles, the clip of a textured quad
// and the loading image. They draw through the device's 2D driver; a colour
// below full alpha turns blending on.
#include "Application/Application.h"

#include <cstdio>

#include "Application/AppPlaybook.h"
#include "Application/Presentation/CPresentationRandom.h"
#include "Gameplay/Core/Level/LevelInfo.h"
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

enum E_CORNER { EC_UPPER_LEFT = 0, EC_LOWER_LEFT, EC_LOWER_RIGHT, EC_UPPER_RIGHT };

bool isTranslucent(SColor color) {
    return color.getAlpha() < 255;
}

// The colour at the cut: toward the far corner by the share cut off.
void moveColor(SColor* colors, E_CORNER moved, E_CORNER toward, f32 share) {
    colors[moved] = colors[toward].getInterpolated(colors[moved], share);
}

// One edge's cut by the share t of the rectangle's extent: the texture
// coordinate of that edge and the two corner colours on it move toward the
// opposite edge's.
void cutEdge(f32 t, f32& textureEdge, f32 textureOpposite, SColor* colors, E_CORNER first, E_CORNER firstOpposite,
             E_CORNER second, E_CORNER secondOpposite) {
    textureEdge += t * (textureOpposite - textureEdge);
    if (colors) {
        moveColor(colors, first, firstOpposite, t);
        moveColor(colors, second, secondOpposite, t);
    }
}

} // namespace

void Application::draw2DRectangle(IVideoDriver* driver, const rect<s32>& destination, const rect<s32>& source,
                                  const SColor* colors, const rect<s32>* clip) {
    if (driver)
        driver->draw2DRectangle(destination, source, colors, clip);
}

void Application::set2DTexture(IVideoDriver* driver, const boost::intrusive_ptr<ITexture>& texture, bool alpha) {
    if (driver)
        C2DDriver::set2DTexture(driver, texture, alpha);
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
    position2di& upperLeft = rectangle.UpperLeftCorner;
    position2di& lowerRight = rectangle.LowerRightCorner;
    const position2di& clipUpperLeft = clipRect.UpperLeftCorner;
    const position2di& clipLowerRight = clipRect.LowerRightCorner;
    if (upperLeft.X > clipLowerRight.X || lowerRight.X < clipUpperLeft.X || upperLeft.Y > clipLowerRight.Y ||
        lowerRight.Y < clipUpperLeft.Y)
        return false;

    // Each cut needs the far edge on the other side of the clip edge, so the
    // widths and heights divided by are never zero.
    quarn::core::position2d<f32>& textureUpperLeft = texture.UpperLeftCorner;
    quarn::core::position2d<f32>& textureLowerRight = texture.LowerRightCorner;
    if (lowerRight.X > clipLowerRight.X) {
        const f32 t = f32(lowerRight.X - clipLowerRight.X) / f32(lowerRight.X - upperLeft.X);
        cutEdge(t, textureLowerRight.X, textureUpperLeft.X, colors, EC_UPPER_RIGHT, EC_UPPER_LEFT, EC_LOWER_RIGHT,
                EC_LOWER_LEFT);
        lowerRight.X = clipLowerRight.X;
    }
    if (lowerRight.Y > clipLowerRight.Y) {
        const f32 t = f32(lowerRight.Y - clipLowerRight.Y) / f32(lowerRight.Y - upperLeft.Y);
        cutEdge(t, textureLowerRight.Y, textureUpperLeft.Y, colors, EC_LOWER_LEFT, EC_UPPER_LEFT, EC_LOWER_RIGHT,
                EC_UPPER_RIGHT);
        lowerRight.Y = clipLowerRight.Y;
    }
    if (upperLeft.X < clipUpperLeft.X) {
        const f32 t = f32(clipUpperLeft.X - upperLeft.X) / f32(lowerRight.X - upperLeft.X);
        cutEdge(t, textureUpperLeft.X, textureLowerRight.X, colors, EC_UPPER_LEFT, EC_UPPER_RIGHT, EC_LOWER_LEFT,
                EC_LOWER_RIGHT);
        upperLeft.X = clipUpperLeft.X;
    }
    if (upperLeft.Y < clipUpperLeft.Y) {
        const f32 t = f32(clipUpperLeft.Y - upperLeft.Y) / f32(lowerRight.Y - upperLeft.Y);
        cutEdge(t, textureUpperLeft.Y, textureLowerRight.Y, colors, EC_UPPER_LEFT, EC_LOWER_LEFT, EC_UPPER_RIGHT,
                EC_LOWER_RIGHT);
        upperLeft.Y = clipUpperLeft.Y;
    }
    return true;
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
