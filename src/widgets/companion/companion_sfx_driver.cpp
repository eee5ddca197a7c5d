/*
 * Forwards the companion settings to the two sound players. rebuild() reads them through watch()
 * and posts the calls to the event loop, so the players are not touched during the rebuild itself;
 * one sound level serves both.
 */
#include "widgets/companion/companion_sfx_driver.h"

#include "state/atmosphere/asmr_sfx.h"
#include "state/companion/companion_sfx.h"
#include "state/settings/companion_settings_provider.h"

#include <QTimer>

namespace tavrin::widgets {

CompanionSfxDriver::CompanionSfxDriver(QWidget* parent, state::CompanionSfx* blip, state::AsmrSfx* touch)
    : ConsumerWidget(parent), m_blip(blip ? blip : &state::CompanionSfx::instance()),
      m_touch(touch ? touch : &state::AsmrSfx::instance())
{
    setObjectName(QStringLiteral("CompanionSfxDriver"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
}

void CompanionSfxDriver::rebuild()
{
    const models::CompanionSettings settings = watch(state::companionSettingsProvider);
    // The settings are captured by value, and with this as context the call is dropped if the
    // driver is destroyed first.
    QTimer::singleShot(0, this, [this, settings] {
        m_blip->setTypingOn(settings.typingSounds);
        m_blip->setNotifyOn(settings.reminderSounds);
        m_blip->setLevel(settings.soundLevel);
        m_touch->setEnabled(settings.asmrSounds);
        m_touch->setVolume(settings.soundLevel);
    });
}

} // namespace tavrin::widgets
