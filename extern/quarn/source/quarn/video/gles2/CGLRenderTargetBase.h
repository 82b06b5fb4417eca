#pragma once

#include "CCommonGLDriverBase.h"

#include "quarn/video/driver/IMultipleRenderTarget.h"

namespace quarn {
namespace video {

// The attachments of an OpenGL render target and their validation: one
// size for all, one colour format for all colour attachments, and a packed
// depth-stencil target only as both depth and stencil. The OpenGL side
// (framebuffer object, bind) belongs to the driver's subclass.
class CGLRenderTargetBase : public IMultipleRenderTarget {
public:
    static constexpr u32 MAX_COLOR_ATTACHMENTS = 4;

    enum E_ATTACHMENT_KIND : u16 { EAK_TEXTURE = 0, EAK_RENDER_BUFFER = 1, EAK_EMPTY = 255 };

    struct SAttachment {
        u16 kind = EAK_EMPTY;
        u8 face = 0;
        u8 level = 0;
        // The ITexture or IRenderBuffer, by kind.
        boost::intrusive_ptr<IReferenceCounted> target;

        bool empty() const { return kind == EAK_EMPTY; }
        void clear() {
            target.reset();
            kind = EAK_EMPTY;
            face = level = 0;
        }
        ITexture* texture() const { return kind == EAK_TEXTURE ? static_cast<ITexture*>(target.get()) : 0; }
        IRenderBuffer* renderBuffer() const {
            return kind == EAK_RENDER_BUFFER ? static_cast<IRenderBuffer*>(target.get()) : 0;
        }
    };

    explicit CGLRenderTargetBase(CCommonGLDriverBase* driver);
    // Drops every attachment (stencil, depth, then colour).
    ~CGLRenderTargetBase() override;

    E_PIXEL_FORMAT getColorFormat() const override { return m_colorFormat; }
    bool addTarget(const boost::intrusive_ptr<IRenderBuffer>& buffer, E_ATTACHMENT_TYPE kind) override;
    bool addTarget(const boost::intrusive_ptr<ITexture>& texture, E_ATTACHMENT_TYPE kind,
                   E_TEXTURE_CUBE_MAP_FACE face = ETCMF_POSITIVE_X, u8 level = 0) override;
    bool setTarget(const boost::intrusive_ptr<IRenderBuffer>& buffer, E_ATTACHMENT_TYPE kind, u32 index) override;
    bool setTarget(const boost::intrusive_ptr<ITexture>& texture, E_ATTACHMENT_TYPE kind, E_TEXTURE_CUBE_MAP_FACE face,
                   u8 level, u32 index) override;
    u32 getTargetCount(E_ATTACHMENT_TYPE kind) const override;
    bool removeTarget(E_ATTACHMENT_TYPE kind, u32 index = 0) override;

    const SAttachment& getColorAttachment(u32 index) const { return m_colors[index < MAX_COLOR_ATTACHMENTS ? index : 0]; }
    const SAttachment& getDepthAttachment() const { return m_depth; }
    const SAttachment& getStencilAttachment() const { return m_stencil; }
    u8 getColorCount() const { return m_colorCount; }
    u32 getGLName() const { return m_framebuffer; }
    bool isChanged() const { return m_changed; }

protected:
    // What an attachment brings: the object, its kind, format and size.
    struct SCandidate {
        IReferenceCounted* target;
        u16 kind;
        u8 face;
        u8 level;
        E_PIXEL_FORMAT format;
        core::dimension2di size;
    };

    static SCandidate candidateOf(const boost::intrusive_ptr<ITexture>& texture, E_TEXTURE_CUBE_MAP_FACE face,
                                  u8 level);
    static SCandidate candidateOf(const boost::intrusive_ptr<IRenderBuffer>& buffer);
    CCommonGLDriverBase* driver() const { return static_cast<CCommonGLDriverBase*>(m_driver); }
    // index < 0: append (or set, for the kinds with one slot).
    bool attach(const SCandidate& candidate, E_ATTACHMENT_TYPE kind, s32 index);
    bool isSizeUnset() const;
    bool acceptsSize(const core::dimension2di& size) const;
    SAttachment* chooseColorSlot(const SCandidate& candidate, s32 index);
    SAttachment* chooseDepthSlot(const SCandidate& candidate, bool append);
    SAttachment* chooseStencilSlot(const SCandidate& candidate, bool append);
    SAttachment* choosePackedSlot(const SCandidate& candidate, bool append);
    static void copyAttachment(SAttachment& destination, const SAttachment& source);
    bool isPacked(const SAttachment& attachment) const;

    u32 m_framebuffer;
    SAttachment m_colors[MAX_COLOR_ATTACHMENTS];
    SAttachment m_depth;
    SAttachment m_stencil;
    E_PIXEL_FORMAT m_colorFormat;
    u8 m_colorCount;
    bool m_changed;
};

} // namespace video
} // namespace quarn
