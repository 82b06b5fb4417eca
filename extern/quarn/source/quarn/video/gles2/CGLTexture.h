#pragma once

#include "CCommonGLDriver.h"
#include "CGLTextureBase.h"

namespace quarn {
namespace video {

// A texture of the OpenGL ES 2 driver. Its OpenGL object is made at its
// first bind; after that, changed sampling parameters and the changed levels
// and faces of the client copy are sent at the next bind or setTexture, and
// nothing else. A texture bound outside drawing goes to the driver's scratch
// unit so that the units of the current material keep their bindings.
//
// A failed upload (an OpenGL error) deletes the object and keeps the client
// copy: the texture reports ES_BIND_FAILED and draws as the placeholder, and
// a later bind tries again from the client copy.
class CGLTexture : public CGLTextureBase {
public:
    CGLTexture(const char* name, CCommonGLDriver* driver, const STextureDesc& desc);
    ~CGLTexture() override;

    bool bindImpl(bool releaseClientCopy) override;
    void unbindImpl() override;
    void generateMipmapsImpl() override;

    // For a texture bound on the active unit: sends the changed parameters,
    // then the changed data (whole images with fullUpload, else
    // sub-images). True when data was sent.
    bool update(bool fullUpload);
    void updateParameters();
    bool updateData(bool fullUpload);

    // The unpack alignment that rows of pitch bytes need: 4, 2 or 1.
    static s32 unpackAlignmentFor(u32 pitch);

private:
    CCommonGLDriver* driver() const { return static_cast<CCommonGLDriver*>(getDriver()); }
    GLenum target() const;
    bool isCompressed() const;
    // Binds the object on the active unit when the cache already has it
    // there, else on the scratch unit.
    void bindForUpload();
    void uploadLevel(u32 face, u32 level, bool fullUpload);
    void uploadLevel3D(u32 level, const void* data, bool fullUpload);
};

} // namespace video
} // namespace quarn
