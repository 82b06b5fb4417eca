// Attachment validation of render targets. A refused attachment leaves the
// target as it was; the slot of an accepted one is emptied, then filled.
#include "CGLRenderTargetBase.h"

#include "CGLRenderBuffer.h"

#include "quarn/core/Printer.h"

namespace quarn {
namespace video {

// The changed flag starts raised, so the first bind builds the framebuffer.
CGLRenderTargetBase::CGLRenderTargetBase(CCommonGLDriverBase* driver)
    : IMultipleRenderTarget(driver), m_framebuffer(0), m_colorFormat(EPF_UNKNOWN), m_colorCount(0),
      m_changed(true) {}

CGLRenderTargetBase::~CGLRenderTargetBase() {
    m_stencil.clear();
    m_depth.clear();
    for (u32 i = 0; i < MAX_COLOR_ATTACHMENTS; ++i)
        m_colors[i].clear();
}

CGLRenderTargetBase::SCandidate CGLRenderTargetBase::candidateOf(
    const boost::intrusive_ptr<ITexture>& texture, E_TEXTURE_CUBE_MAP_FACE face, u8 level) {
    // The candidate holds a raw pointer and no reference; the caller's intrusive_ptr keeps the
    // object alive until attach stores it. A null texture yields a null target, which attach
    // refuses.
    SCandidate c = {texture.get(), EAK_TEXTURE, (u8)face, level, EPF_UNKNOWN, core::dimension2di(0, 0)};
    if (texture) {
        c.format = texture->getPixelFormat();
        c.size = core::dimension2di((s32)texture->getDesc().width, (s32)texture->getDesc().height);
    }
    return c;
}

CGLRenderTargetBase::SCandidate CGLRenderTargetBase::candidateOf(
    const boost::intrusive_ptr<IRenderBuffer>& buffer) {
    // Only this driver's render buffers carry a format and a size.
    const CGLRenderBufferBase* own = dynamic_cast<const CGLRenderBufferBase*>(buffer.get());
    // A null buffer, or one from another implementation, fails the cast and becomes a null target,
    // so attach refuses it without a separate check.
    SCandidate c = {own ? buffer.get() : 0, EAK_RENDER_BUFFER, 0, 0, EPF_UNKNOWN, core::dimension2di(0, 0)};
    if (own) {
        c.format = own->getPixelFormat();
        c.size = own->getSize();
    }
    return c;
}

bool CGLRenderTargetBase::addTarget(const boost::intrusive_ptr<IRenderBuffer>& buffer,
                                                       E_ATTACHMENT_TYPE kind) {
    // The index -1 tells attach to append; for the kinds with one slot it means the slot must be
    // free.
    return attach(candidateOf(buffer), kind, -1);
}

bool CGLRenderTargetBase::addTarget(const boost::intrusive_ptr<ITexture>& texture,
                                                       E_ATTACHMENT_TYPE kind, E_TEXTURE_CUBE_MAP_FACE face,
                                                       u8 level) {
    return attach(candidateOf(texture, face, level), kind, -1);
}

bool CGLRenderTargetBase::setTarget(const boost::intrusive_ptr<IRenderBuffer>& buffer,
                                                       E_ATTACHMENT_TYPE kind, u32 index) {
    // Masking off the top bit keeps the index from turning negative, which attach would read as an
    // append. An index of 0xFFFFFFFF becomes 0x7FFFFFFF and is then refused as out of bounds for a
    // colour attachment.
    return attach(candidateOf(buffer), kind, (s32)(index & 0x7FFFFFFF));
}

bool CGLRenderTargetBase::setTarget(const boost::intrusive_ptr<ITexture>& texture,
                                                       E_ATTACHMENT_TYPE kind, E_TEXTURE_CUBE_MAP_FACE face,
                                                       u8 level, u32 index) {
    return attach(candidateOf(texture, face, level), kind, (s32)(index & 0x7FFFFFFF));
}

bool CGLRenderTargetBase::isPacked(const SAttachment& a) const {
    if (a.texture())
        return a.texture()->getPixelFormat() == EPF_DEPTH24_STENCIL8;
    const CGLRenderBufferBase* buffer = dynamic_cast<const CGLRenderBufferBase*>(a.renderBuffer());
    return buffer && buffer->getPixelFormat() == EPF_DEPTH24_STENCIL8;
}

bool CGLRenderTargetBase::isSizeUnset() const { return m_size.Width == -1 && m_size.Height == -1; }

// The first accepted attachment fixes the size, and later ones must equal it. Removing attachments
// does not unset it again.
bool CGLRenderTargetBase::acceptsSize(const core::dimension2di& size) const {
    return isSizeUnset() || m_size == size;
}

// Runs the checks that can refuse first and changes the slot last. The choose functions return
// null to refuse; once one returns a slot, nothing below can fail, which is why chooseColorSlot
// may already count the new attachment.
bool CGLRenderTargetBase::attach(const SCandidate& candidate, E_ATTACHMENT_TYPE kind, s32 index) {
    if (!candidate.target)
        return false;
    if (candidate.kind == EAK_TEXTURE && static_cast<ITexture*>(candidate.target)->getType() == ETT_3D)
        return false;
    // Without framebuffer objects the picture is copied from the back buffer into a texture, so
    // only colour textures can be served.
    const bool needsFramebufferObjects = candidate.kind == EAK_RENDER_BUFFER || kind != EAT_COLOR;
    if (needsFramebufferObjects && !driver()->queryFeature(EVDF_FRAMEBUFFER_OBJECT))
        return false;
    if (!acceptsSize(candidate.size))
        return false;
    const bool append = index < 0;
    SAttachment* slot = 0;
    switch (kind) {
    case EAT_COLOR: slot = chooseColorSlot(candidate, index); break;
    case EAT_DEPTH: slot = chooseDepthSlot(candidate, append); break;
    case EAT_STENCIL: slot = chooseStencilSlot(candidate, append); break;
    case EAT_DEPTH_STENCIL: slot = choosePackedSlot(candidate, append); break;
    default: break;
    }
    if (!slot)
        return false;
    // Done only after a slot was granted, so that a refused first candidate does not fix the size
    // for those that follow.
    if (isSizeUnset()) {
        m_size = candidate.size;
        setViewport(core::rect<s32>(0, 0, candidate.size.Width, candidate.size.Height));
    }
    // Clearing drops the slot's reference before the new one is taken. Setting the same object
    // again is still fine, because the caller holds its own reference.
    slot->clear();
    slot->kind = candidate.kind;
    slot->face = candidate.face;
    slot->level = candidate.level;
    slot->target = candidate.target;
    // choosePackedSlot returns the depth slot, so the stencil slot is filled here with the same
    // object. Equal targets in both slots are how a packed attachment is recognised later.
    if (kind == EAT_DEPTH_STENCIL)
        copyAttachment(m_stencil, m_depth);
    m_changed = true;
    return true;
}

CGLRenderTargetBase::SAttachment* CGLRenderTargetBase::chooseColorSlot(
    const SCandidate& candidate, s32 index) {
    if (index < 0) {
        // The smaller of the driver's limit and the array size wins.
        if (m_colorCount >= driver()->getMaxColorAttachments() || m_colorCount >= MAX_COLOR_ATTACHMENTS) {
            os::Printer::log("Color attachment overflow!", ELL_WARNING);
            return 0;
        }
        // With no colour attachment left, the next one chooses the format anew.
        if (m_colorCount == 0)
            m_colorFormat = candidate.format;
        else if (candidate.format != m_colorFormat)
            return 0;
        return &m_colors[m_colorCount++];
    }
    // Setting can only replace an existing attachment; with two attached, index 2 is refused and
    // has to be added instead.
    if (index >= (s32)m_colorCount) {
        os::Printer::log("color attachment index out of bounds", ELL_INFORMATION);
        return 0;
    }
    // A sole attachment may be replaced by one of another format, since no other has to agree with
    // it. With two or more, the replacement must keep the common format.
    if (m_colorCount == 1)
        m_colorFormat = candidate.format;
    else if (candidate.format != m_colorFormat)
        return 0;
    return &m_colors[index];
}

CGLRenderTargetBase::SAttachment* CGLRenderTargetBase::chooseDepthSlot(
    const SCandidate& candidate, bool append) {
    if (append && !m_depth.empty()) {
        os::Printer::log("depth attachement already added", ELL_ERROR);
        return 0;
    }
    // A packed object is accepted as depth only if the stencil slot already holds that same
    // object. With both slots empty it is refused, so it has to come in first as
    // EAT_DEPTH_STENCIL.
    if (candidate.format == EPF_DEPTH24_STENCIL8) {
        if (m_stencil.target.get() != candidate.target) {
            os::Printer::log("invalid packed depth stencil attachment (does not match added stencil attachment)",
                             ELL_ERROR);
            return 0;
        }
    } else if (!m_stencil.empty() && isPacked(m_stencil)) {
        os::Printer::log("invalid depth attachment (does not match added packed depth stencil attachment)",
                         ELL_ERROR);
        return 0;
    }
    return &m_depth;
}

// Mirrors chooseDepthSlot with the roles swapped: a packed object must already be the depth
// attachment, and a plain stencil cannot sit beside a packed depth.
CGLRenderTargetBase::SAttachment* CGLRenderTargetBase::chooseStencilSlot(
    const SCandidate& candidate, bool append) {
    if (append && !m_stencil.empty())
        return 0;
    if (candidate.format == EPF_DEPTH24_STENCIL8) {
        if (m_depth.target.get() != candidate.target) {
            os::Printer::log("invalid packed depth stencil attachment (does not match added depth attachment)",
                             ELL_ERROR);
            return 0;
        }
    } else if (!m_depth.empty() && isPacked(m_depth)) {
        os::Printer::log("invalid stencil attachment (does not match added packed depth stencil attachment)",
                         ELL_ERROR);
        return 0;
    }
    return &m_stencil;
}

CGLRenderTargetBase::SAttachment* CGLRenderTargetBase::choosePackedSlot(
    const SCandidate& candidate, bool append) {
    if (candidate.format != EPF_DEPTH24_STENCIL8) {
        os::Printer::log("invalid depth stencil pixel format", ELL_ERROR);
        return 0;
    }
    // Appending needs both slots free. Setting replaces whatever is there: the stencil is dropped
    // here, and attach clears the depth slot before filling both.
    if (!m_depth.empty() || !m_stencil.empty()) {
        if (append) {
            os::Printer::log("depth or stencil attachment already added", ELL_ERROR);
            return 0;
        }
        m_stencil.clear();
    }
    return &m_depth;
}

// Takes a further reference and leaves the source as it is. The two slots must be different ones,
// because the destination is cleared before the source is read.
void CGLRenderTargetBase::copyAttachment(SAttachment& destination, const SAttachment& source) {
    destination.clear();
    destination.kind = source.kind;
    destination.face = source.face;
    destination.level = source.level;
    destination.target = source.target;
}

u32 CGLRenderTargetBase::getTargetCount(E_ATTACHMENT_TYPE kind) const {
    switch (kind) {
    case EAT_COLOR: return m_colorCount;
    case EAT_DEPTH: return m_depth.empty() ? 0 : 1;
    case EAT_STENCIL: return m_stencil.empty() ? 0 : 1;
    // The test for an empty depth slot is needed because two empty slots both hold null and would
    // compare equal.
    case EAT_DEPTH_STENCIL: return !m_depth.empty() && m_stencil.target == m_depth.target ? 1 : 0;
    default: return 0;
    }
}

bool CGLRenderTargetBase::removeTarget(E_ATTACHMENT_TYPE kind, u32 index) {
    switch (kind) {
    case EAT_COLOR:
        if (index >= m_colorCount)
            return false;
        // Closes the gap so that the used slots stay contiguous from 0. Removing index 0 of three
        // copies slot 1 to 0 and slot 2 to 1, then clears slot 2 and leaves a count of two. Later
        // attachments therefore change their index.
        for (u32 i = index; i + 1 < m_colorCount; ++i)
            copyAttachment(m_colors[i], m_colors[i + 1]);
        m_colors[--m_colorCount].clear();
        break;
    case EAT_DEPTH: m_depth.clear(); break;
    case EAT_STENCIL: m_stencil.clear(); break;
    case EAT_DEPTH_STENCIL:
        // Separate depth and stencil objects are not a packed attachment and stay untouched. Two
        // empty slots compare equal, so removing from them succeeds.
        if (m_stencil.target != m_depth.target)
            return false;
        m_depth.clear();
        m_stencil.clear();
        break;
    default: return false;
    }
    m_changed = true;
    return true;
}

} // namespace video
} // namespace quarn
