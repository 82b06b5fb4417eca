// The touch button base.
//
// The dispatch hands moves, ends and cancels to every receiver of the
// state, so a button sees the other fingers too. It follows one touch id
// from the press to the lift: a finger that did not press it cannot move,
// release or cancel it, and cannot take over a button another finger holds
// (a radio button held only by its radio state may be taken by a new
// touch). The first finger's slide out of the rectangle still ends its own
// hold, without a release event, as the slide-to-press controls expect.
#include "Interface/Widgets/CButton.h"

#include "Interface/Widgets/CWidgetContext.h"

#include "quarn/io/file/IReadFile.h"
#include "quarn/io/file/IWriteFile.h"

using quarn::s32;
using quarn::u32;
using quarn::core::position2d;
using quarn::core::rect;

namespace {

// PlaySound and PlayScrollSound index this table with E_BUTTON_SOUND values, so the entries must
// stay in the enum's order. A null label means there is nothing to play.
const char* const s_buttonSounds[] = {
    nullptr,                     // EBS_NONE
    nullptr,                     // EBS_SILENT
    "sfx_menu_confirm",          // EBS_CONFIRM
    "sfx_menu_back",             // EBS_BACK
    "sfx_menu_browse",           // EBS_BROWSE
    "sfx_menu_tab",              // EBS_TAB
    "sfx_menu_open",             // EBS_OPEN
    "sfx_menu_close",            // EBS_CLOSE
    "sfx_menu_error",            // EBS_ERROR
    "sfx_menu_action",           // EBS_ACTION
    "sfx_menu_right",            // EBS_RIGHT
    "sfx_menu_select_all",       // EBS_SELECT_ALL
    "sfx_menu_selection_browse", // EBS_SELECTION_BROWSE
    "sfx_menu_selection_close",  // EBS_SELECTION_CLOSE
    "sfx_menu_selection_open",   // EBS_SELECTION_OPEN
    "sfx_build_add_unit",        // EBS_BUILD_ADD_UNIT
    "sfx_menu_volume",           // EBS_VOLUME
};
// Only the count is checked here. Two labels in the wrong order would still compile and play each
// other's sound.
static_assert(sizeof(s_buttonSounds) / sizeof(s_buttonSounds[0]) == EBS_COUNT, "one label per button sound");

// Low byte first, whatever the byte order of the machine: -2 is 0xFFFE and is stored as FE FF.
void writeS16(unsigned char* out, short value) {
    out[0] = (unsigned char)(value & 0xFF);
    out[1] = (unsigned char)((unsigned short)value >> 8);
}

// Joins the bytes as an unsigned value, then reinterprets the sign: FE FF gives 0xFFFE, which
// becomes -2.
short readS16(const unsigned char* in) {
    return (short)(unsigned short)(in[0] | (in[1] << 8));
}

} // namespace

CButton::CButton(int x, int y, int type, int id)
    : TouchScreenBase(DEFAULT_PRIORITY),
      m_pressed(0),
      m_highlighted(false),
      m_enabled(false),
      m_releasePending(false),
      m_pressResult(false),
      m_customizeMode(false),
      m_releaseAnywhere(false),
      m_fingerDown(false),
      m_touchId(0),
      m_scale(1.0f),
      m_id(id),
      m_type(type),
      m_touchStartX(0),
      m_touchStartY(0),
      m_dragX(0),
      m_dragY(0),
      m_posX((short)x),
      m_posY((short)y),
      m_activateOnTouchMove(true),
      m_pressSound(0),
      m_radioState(false) {
    m_rect = rect<short>((short)(x - DEFAULT_HALF_SIZE), (short)(y - DEFAULT_HALF_SIZE), (short)(x + DEFAULT_HALF_SIZE),
                         (short)(y + DEFAULT_HALF_SIZE));
    // Registration comes last, once the rectangle and all the touch state hold their start values.
    // The qualified call shows that no derived SetEnabled runs during construction.
    CButton::SetEnabled(true);
}

CButton::~CButton() {
    // The derived part is already destroyed here, so the release event that SetEnabled(false)
    // raises through ResetTouch reaches only the empty base hook.
    CButton::SetEnabled(false);
}

// All of the hold's state is set before the hook runs, so a derived RaisePressEvent can read the
// tick, the touch id and the zero drag. In customise mode the hold only serves dragging and raises
// no press event.
void CButton::startPress(const position2d<short>& point, s32 touchId) {
    m_touchId = touchId;
    m_pressed = CWidgetContext::CurrentTick();
    m_fingerDown = true;
    m_touchStartX = point.X;
    m_touchStartY = point.Y;
    m_dragX = m_dragY = 0;
    if (!m_customizeMode)
        RaisePressEvent();
}

void CButton::touchBegan(const position2d<short>& point, s32 touchId) {
    if (!m_pressed) {
        startPress(point, touchId);
        return;
    }
    // A radio button held by its state alone follows the new finger.
    if (IsRadio() && !m_fingerDown) {
        // The finger is adopted without startPress, so the tick of the existing hold stays and no
        // second press event is raised.
        m_touchId = touchId;
        m_fingerDown = true;
        m_touchStartX = point.X;
        m_touchStartY = point.Y;
    }
}

void CButton::touchMoved(const position2d<short>& point, s32 touchId) {
    if (!CWidgetContext::HasGame())
        return;
    // Another finger while one holds the button: not ours.
    if (m_pressed && m_fingerDown && m_touchId != touchId)
        return;
    // With slide-to-press the position decides whether the button is held. Otherwise, and in
    // customise mode, only the finger that already holds the button gets past this branch, and it
    // may leave the rectangle.
    if (ActivateOnTouchMove() && !m_customizeMode) {
        if (!isInside(point)) {
            if (heldBy(touchId)) {
                m_pressed = 0;
                m_fingerDown = false;
            }
            return;
        }
        // A finger arriving on a free button presses it and then carries on below, so its press
        // event is followed at once by a move event with a zero drag. A radio button held by its
        // state alone ignores a sliding finger; only touchBegan hands it over.
        if (!m_pressed)
            startPress(point, touchId);
        else if (!m_fingerDown)
            return;
    } else if (!heldBy(touchId)) {
        return;
    }
    m_dragX = (short)(point.X - m_touchStartX);
    m_dragY = (short)(point.Y - m_touchStartY);
    if (m_customizeMode) {
        // The start point follows the finger after each step, so that only the new distance is
        // added next time. From 100 to 104 and then 107 the button moves by 4 and 3, 7 in all;
        // with a fixed start it would move by 4 and 7.
        SetPosX(m_posX + m_dragX);
        SetPosY(m_posY + m_dragY);
        m_touchStartX = point.X;
        m_touchStartY = point.Y;
        return;
    }
    RaiseMoveEvent();
}

void CButton::touchEnded(const position2d<short>& point, s32 touchId) {
    if (!heldBy(touchId))
        return;
    // Tested before anything moves, because in customise mode the SetPosX and SetPosY calls at the
    // end shift the rectangle.
    const bool inside = isInside(point);
    // A radio button stays held with a fresh tick if its state is set or the finger lifted inside;
    // other types drop to 0. The press itself is only marked as pending here, and the next Update
    // completes it.
    m_pressed = IsRadio() && (m_radioState || inside) ? CWidgetContext::CurrentTick() : 0;
    m_fingerDown = false;
    if (!m_customizeMode && (inside || m_releaseAnywhere))
        m_releasePending = true;
    m_dragX = m_dragY = 0;
    if (!m_customizeMode) {
        RaiseReleaseEvent();
        return;
    }
    // Adds what is left since the last move, which already advanced the start point: with the
    // start at 107 and the lift at 109 the button moves 2 more.
    SetPosX(m_posX + (point.X - m_touchStartX));
    SetPosY(m_posY + (point.Y - m_touchStartY));
}

// Differs from touchEnded in that a radio button loses its hold too, m_releaseAnywhere does not
// count, and the release event is raised in customise mode as well.
void CButton::touchCancelled(const position2d<short>& point, s32 touchId) {
    if (!heldBy(touchId))
        return;
    m_pressed = 0;
    m_fingerDown = false;
    if (!m_customizeMode && isInside(point))
        m_releasePending = true;
    m_dragX = m_dragY = 0;
    RaiseReleaseEvent();
}

// The release event is raised even if nothing was held, so overrides must cope with a release that
// had no press. The radio state is left as it is.
void CButton::ResetTouch() {
    m_pressed = 0;
    m_fingerDown = false;
    m_dragX = m_dragY = 0;
    m_releasePending = false;
    m_pressResult = false;
    RaiseReleaseEvent();
}

void CButton::moveRect(short dx, short dy) {
    rect<short> moved = m_rect;
    moved.UpperLeftCorner.X = (short)(moved.UpperLeftCorner.X + dx);
    moved.LowerRightCorner.X = (short)(moved.LowerRightCorner.X + dx);
    moved.UpperLeftCorner.Y = (short)(moved.UpperLeftCorner.Y + dy);
    moved.LowerRightCorner.Y = (short)(moved.LowerRightCorner.Y + dy);
    SetRect(moved);
}

void CButton::SetPosX(int x) {
    // The rectangle moves first, since the distance comes from the old m_posX. With the position
    // at 50 and a rectangle from 40 to 60, SetPosX(55) shifts it by 5, to 45 to 65.
    moveRect((short)(x - m_posX), 0);
    m_posX = (short)x;
}

void CButton::SetPosY(int y) {
    moveRect(0, (short)(y - m_posY));
    m_posY = (short)y;
}

void CButton::SetRect(const rect<short>& area) {
    m_rect = area;
}

bool CButton::Save(quarn::io::IWriteFile* file) {
    if (!file)
        return false;
    unsigned char bytes[4];
    writeS16(bytes, m_posX);
    writeS16(bytes + 2, m_posY);
    return file->write(bytes, sizeof(bytes)) == (int)sizeof(bytes);
}

bool CButton::Load(quarn::io::IReadFile* file) {
    if (!file)
        return false;
    unsigned char bytes[4];
    // Both values are read before either is applied, so a short read leaves the button where it
    // was.
    if (file->read(bytes, sizeof(bytes)) != (int)sizeof(bytes))
        return false;
    SetPosX(readS16(bytes));
    SetPosY(readS16(bytes + 2));
    return true;
}

int CButton::GetFrameCount() const {
    return CWidgetContext::FrameCounter();
}

int CButton::WobbleOffset() const {
    return m_customizeMode ? GetFrameCount() % 2 : 0;
}

// Turns a pending release into one frame of m_pressResult: this call sets it, and the next one
// clears it unless another release came in between. Several releases between two updates count as
// one press.
void CButton::Update() {
    if (!m_releasePending) {
        m_pressResult = false;
        return;
    }
    m_releasePending = false;
    m_pressResult = true;
    // A press sound of 0 falls back to the type's default. EBS_SILENT is not 0, so it overrides
    // the default, and its null label then plays nothing.
    PlaySound(m_pressSound ? m_pressSound : GetDefaultSound(m_type));
}

void CButton::Draw(int /*alpha*/) {}

void CButton::SetEnabled(bool on) {
    if (on) {
        RegisterForEvents(this);
        m_enabled = true;
        return;
    }
    UnRegisterForEvents(this);
    m_enabled = false;
    // Once unregistered, the button can no longer rely on seeing the finger lift, so the hold and
    // any pending press are dropped here.
    ResetTouch();
}

void CButton::RadioSetActive(bool on) {
    m_radioState = on;
    if (IsRadio())
        m_pressed = on ? CWidgetContext::CurrentTick() : 0;
}

void CButton::RadioForceActive(bool on) {
    RadioSetActive(on);
    // RadioSetActive gives a tick to radio types only; for the others, 1 stands in as a nonzero
    // hold value.
    if (on && !m_pressed)
        m_pressed = 1;
}

bool CButton::ActivateOnTouchMove() const {
    return m_activateOnTouchMove && !CWidgetContext::IsMatchRunning();
}

int CButton::GetDefaultSound(int type) {
    switch (type) {
    case TYPE_MENU:
    case TYPE_MENU_ALT:
        return EBS_CONFIRM;
    case TYPE_BACK:
        return EBS_BACK;
    case TYPE_RADIO_TAB:
        return EBS_TAB;
    case TYPE_BROWSE:
        return EBS_BROWSE;
    default:
        return EBS_NONE;
    }
}

const char* CButton::GetSoundLabel(int sound) {
    // An index outside the table gives null, which PlaySound treats as silence.
    return sound >= 0 && sound < EBS_COUNT ? s_buttonSounds[sound] : nullptr;
}

void CButton::PlaySound(int sound) {
    if (const char* label = GetSoundLabel(sound))
        CWidgetContext::PlaySound(label);
}

void CButton::PlayScrollSound() {
    const char* label = s_buttonSounds[EBS_BROWSE];
    if (!CWidgetContext::IsSoundPlaying(label))
        CWidgetContext::PlaySound(label);
}
