// The local player's alert history as the match feeds it: which alerts are
// taken, and how each is announced. Announcing is presentation only (the
// host's ping, sounds and text); recording reads nothing the simulation
// writes but the entity's place and visible flag.
#include "Gameplay/Core/Match/Game.h"

#include "Gameplay/Core/Entities/Entity.h"
#include "Gameplay/Core/Match/IMatchHost.h"

namespace {

enum E_ANNOUNCE { ANNOUNCE_NEVER, ANNOUNCE_WHEN_HIDDEN, ANNOUNCE_ALWAYS };

struct SAlertRule {
    E_ANNOUNCE ping;
    E_ANNOUNCE soundAndText;
};

const SAlertRule kAlertRules[] = {
    {ANNOUNCE_WHEN_HIDDEN, ANNOUNCE_ALWAYS},      // ALERT_NONE
    {ANNOUNCE_WHEN_HIDDEN, ANNOUNCE_ALWAYS},      // ALERT_UNIT_SPAWNED
    {ANNOUNCE_WHEN_HIDDEN, ANNOUNCE_WHEN_HIDDEN}, // ALERT_BUILDING_COMPLETE
    {ANNOUNCE_NEVER, ANNOUNCE_ALWAYS},            // ALERT_RESEARCH_COMPLETE
    {ANNOUNCE_WHEN_HIDDEN, ANNOUNCE_WHEN_HIDDEN}, // ALERT_FORCES_UNDER_ATTACK
    {ANNOUNCE_WHEN_HIDDEN, ANNOUNCE_WHEN_HIDDEN}, // ALERT_BASE_UNDER_ATTACK
    {ANNOUNCE_NEVER, ANNOUNCE_ALWAYS},            // ALERT_NODE_LOW
    {ANNOUNCE_WHEN_HIDDEN, ANNOUNCE_ALWAYS},      // ALERT_NODE_DEPLETED
    {ANNOUNCE_NEVER, ANNOUNCE_ALWAYS},            // ALERT_ENERGY_LOW
    {ANNOUNCE_WHEN_HIDDEN, ANNOUNCE_ALWAYS},      // ALERT_ENERGY_DEPLETED
    {ANNOUNCE_WHEN_HIDDEN, ANNOUNCE_ALWAYS},      // ALERT_IDLE
};
static_assert(sizeof(kAlertRules) / sizeof(kAlertRules[0]) == ALERT_TYPE_COUNT, "one rule per alert type");

bool Applies(E_ANNOUNCE rule, bool visible) {
    return rule == ANNOUNCE_ALWAYS || (rule == ANNOUNCE_WHEN_HIDDEN && !visible);
}

const char* const kMapSignalSound = "sfx_under_attack_map_signal";
const int kAttackPingKind = 1;
const int kDefaultPingKind = 0;

} // namespace

void Game::AddEvent(const AlertEvent& alert) {
    if (!m_alerts.IsEnabled(alert.type) || (m_level && m_level->AreAlertsDisabled()))
        return;
    if (m_alerts.Record(alert) && m_level)
        m_level->RestartNewAlertIndicator(NEW_ALERT_INDICATOR_MS);
    if (!m_level || m_level->IsPlayingCinematic())
        return;

    // A unit that has just spawned is judged by the alert's point, every
    // other alert by its entity when it has one.
    const Entity* entity = alert.entity.get();
    bool visible;
    if (entity && alert.type != ALERT_UNIT_SPAWNED)
        visible = m_level->CheckVisibleInTerrain(entity->m_position.X, entity->m_position.Y) && entity->m_visible;
    else
        visible = m_level->CheckVisibleInTerrain(alert.position.X, alert.position.Y);

    const SAlertRule& rule = kAlertRules[alert.type];
    if (entity && Applies(rule.ping, visible)) {
        const bool attack = alert.type == ALERT_FORCES_UNDER_ATTACK || alert.type == ALERT_BASE_UNDER_ATTACK;
        m_level->AddMinimapPing(entity->m_id, quarn::core::vector3df(0.f, 0.f, 0.f),
                                attack ? kAttackPingKind : kDefaultPingKind, ALERT_PING_INTERVAL, ALERT_PING_DELAY,
                                ALERT_PING_REPEATS);
        m_level->PlaySound(kMapSignalSound);
    }
    if (Applies(rule.soundAndText, visible)) {
        m_level->PlayAlertSound(alert.type);
        if (alert.type > ALERT_UNIT_SPAWNED)
            m_level->DisplayEventString(ALERT_TEXT_BASE + alert.type, ALERT_TEXT_MS);
    }
}
