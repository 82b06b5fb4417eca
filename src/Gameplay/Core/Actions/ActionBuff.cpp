/*
 * Shifts the owner's combat figures by the amounts set on the buff and takes them off again at the
 * end. The setters and RegenBuff only fill in fields; Start applies them to the owner, Run heals
 * and counts the time, and End undoes Start. Because End subtracts the current field values, these
 * must not change between the two calls. The save holds the buff's own fields, and
 * read_from_stream puts them back without calling Start.
 */
#include "Gameplay/Core/Actions/ActionBuff.h"

#include "Gameplay/Core/Database/CGameDatabase.h"
#include "Gameplay/Core/Database/GameTypeValues.h"
#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Sync/IStateSink.h"

#include "Application/Data/RTSStream.h"
#include "Application/Log/CGameLog.h"

ActionBuff::ActionBuff(bool permanent, int timeLeft)
    : m_permanent(permanent ? 1 : 0),
      m_timeLeft(timeLeft),
      m_reloadBonus(0),
      m_speedBonus(0),
      m_regenActive(0),
      m_regenPercent(0),
      m_regenPeriod(0),
      m_regenTimer(0),
      m_armour(0),
      m_damageBonus(0),
      m_invulnerable(0) {}

// The timer starts at a full period, so the first healing comes one period after the start, not at
// once.
void ActionBuff::RegenBuff(int percent, int period) {
    m_regenPercent = percent;
    m_regenPeriod = period;
    m_regenTimer = period;
    m_regenActive = 1;
}

void ActionBuff::Start() {
    Entity* owner = m_entity.get();
    if (!owner)
        return;
    owner->m_reloadBonus += m_reloadBonus;
    owner->m_speedBonus += m_speedBonus;
    owner->m_armorBonus = m_armour;
    owner->m_damageBonus += m_damageBonus;
    if (m_invulnerable)
        owner->m_invincible = 1;
}

// Must run once for each Start: a second call would subtract the bonuses again.
int ActionBuff::End(quarn::u32) {
    if (Entity* owner = m_entity.get()) {
        owner->m_reloadBonus -= m_reloadBonus;
        owner->m_speedBonus -= m_speedBonus;
        if (m_armour != 0)
            owner->m_armorBonus = 0;
        if (m_invulnerable)
            owner->m_invincible = 0;
        owner->m_damageBonus -= m_damageBonus;
    }
    return E_RESULT_DONE;
}

void ActionBuff::Heal(Entity& owner, quarn::u32 dt) {
    m_regenTimer -= int(dt);
    // A period of 0 or less would heal without end in one tick: such a buff
    // heals nothing.
    if (m_regenPeriod <= 0) {
        if (m_regenTimer < 0)
            m_regenTimer = 0;
        return;
    }
    // Catches up on each period that a long tick has covered. With a period of 1000, a timer of
    // 200 and a dt of 2300 the timer falls to -2100 and heals three times, passing -1100 and -100
    // to stop at 900.
    while (m_regenTimer < 0) {
        m_regenTimer += m_regenPeriod;
        // The maximum is cut to a whole number, but the share keeps its fraction: 5 percent of 250
        // heals 12.5. The sum is capped at that maximum.
        const int most = int(owner.m_maxHealth);
        const float health = float(m_regenPercent * most) / 100.0f + owner.m_health;
        owner.SetHealth(health < float(most) ? health : float(most));
    }
}

int ActionBuff::Run(quarn::u32 dt) {
    Entity* owner = m_entity.get();
    if (!owner)
        return E_RESULT_DONE;
    if (m_regenActive) {
        // The mining unit does not heal: its buff goes at once.
        if (CGameDatabase::Unit.flag && owner->IsOfUnitType(UNIT_MEGAMITE))
            return End(dt);
        Heal(*owner, dt);
    }
    if (m_permanent)
        return E_RESULT_RUNNING;
    // The test is strict, so a buff of 1000 ms under ticks of 100 ms stands at 0 after the tenth
    // tick and ends on the eleventh.
    m_timeLeft -= int(dt);
    return m_timeLeft < 0 ? End(dt) : int(E_RESULT_RUNNING);
}

void ActionBuff::VisitState(IStateSink& sink) const {
    sink.Int("permanent", m_permanent);
    sink.Int("timeLeft", m_timeLeft);
    sink.Int("reloadBonus", m_reloadBonus);
    sink.Int("speedBonus", m_speedBonus);
    sink.Int("regenActive", m_regenActive);
    sink.Int("regenPercent", m_regenPercent);
    sink.Int("regenPeriod", m_regenPeriod);
    sink.Int("regenTimer", m_regenTimer);
    sink.Int("armour", m_armour);
    sink.Int("damageBonus", m_damageBonus);
    sink.Int("invulnerable", m_invulnerable);
}

namespace {

const quarn::u8 kPadding[3] = {0, 0, 0};

void WritePadding(RTSStream& stream) {
    for (quarn::u8 byte : kPadding)
        stream << byte;
}

void SkipPadding(RTSStream& stream) {
    quarn::u8 byte = 0;
    for (int i = 0; i < 3; ++i)
        stream >> byte;
}

} // namespace

// The sizes add up to SAVED_BYTES: 16 for four integers, 4 for a padded flag, 20 for five integers
// and 4 for the last flag.
void ActionBuff::write_to_stream(RTSStream& stream) const {
    Action::write_to_stream(stream);
    stream << quarn::s32(m_permanent) << quarn::s32(m_timeLeft) << quarn::s32(m_reloadBonus)
           << quarn::s32(m_speedBonus) << quarn::u8(m_regenActive);
    WritePadding(stream);
    stream << quarn::s32(m_regenPercent) << quarn::s32(m_regenPeriod) << quarn::s32(m_regenTimer)
           << quarn::s32(m_armour) << quarn::s32(m_damageBonus) << quarn::u8(m_invulnerable);
    WritePadding(stream);
}

bool ActionBuff::read_from_stream(RTSStream& stream) {
    if (!Action::read_from_stream(stream))
        return false;
    // Everything goes into locals first, so a short stream leaves this class's fields as they
    // were.
    quarn::s32 permanent = 0, timeLeft = 0, reload = 0, speed = 0, percent = 0, period = 0, timer = 0, armour = 0,
               damage = 0;
    quarn::u8 regen = 0, invulnerable = 0;
    stream >> permanent >> timeLeft >> reload >> speed >> regen;
    SkipPadding(stream);
    stream >> percent >> period >> timer >> armour >> damage >> invulnerable;
    SkipPadding(stream);
    if (stream.HasError())
        return false;
    m_permanent = permanent != 0 ? 1 : 0;
    m_timeLeft = timeLeft;
    m_reloadBonus = reload;
    m_speedBonus = speed;
    m_regenActive = regen != 0 ? 1 : 0;
    m_regenPercent = percent;
    m_regenPeriod = period;
    m_regenTimer = timer;
    m_armour = armour;
    m_damageBonus = damage;
    m_invulnerable = invulnerable != 0 ? 1 : 0;
    return true;
}
