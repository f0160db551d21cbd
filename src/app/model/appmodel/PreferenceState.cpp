/*
 * Keeps the preferences in use, the flags saying whether they stand in for settings that could not
 * be read, and the content font they choose. load() sets the value and flags at start, and
 * historyRead() later settles a start where nothing was stored. set() and adoptLimits() take
 * changes, emit changed() and then run the model's change handling with the old value. The font
 * check is an injected function that defaults to asking the font database.
 */
#include "app/model/appmodel/PreferenceState.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

// The size is ignored and the family name is matched case-insensitively, so "arial" finds "Arial".
bool systemHasFont(const QString &font, double size)
{
    Q_UNUSED(size);
    // Without a GUI application object there is no font database to ask.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return true;
    const QStringList families = QFontDatabase::families();
    return families.contains(font, Qt::CaseInsensitive);
}

} // namespace

bool PreferenceState::sameLimits(const Preferences &a, const Preferences &b)
{
    return a.maxCount == b.maxCount && a.expire == b.expire && a.days == b.days && a.maxMiB == b.maxMiB;
}

PreferenceState::PreferenceState(FontCheck fontAvailable, ChangeHandling changeHandling, QObject *parent)
    : QObject(parent), m_fontAvailable(fontAvailable ? std::move(fontAvailable) : FontCheck(systemHasFont)),
      m_changeHandling(std::move(changeHandling))
{}

void PreferenceState::load(const Preferences &value, std::optional<Unread> unread, std::optional<Unread> limitsStandIn,
                           bool nothingStored)
{
    m_value = value;
    // Nothing stored and no read failure means the start is unsettled, and it counts as
    // settingsMissing until historyRead() decides.
    m_firstStartUnsettled = nothingStored && !unread;
    if (m_firstStartUnsettled)
        unread = Unread::settingsMissing;
    m_unread = unread;
    // A read failure also makes the limits stand in for the same reason, overriding the given
    // limitsStandIn.
    m_limitsStandIn = unread ? unread : limitsStandIn;
    m_changedByUser = false;
}

bool PreferenceState::historyRead(bool empty)
{
    if (!m_firstStartUnsettled)
        return false;
    m_firstStartUnsettled = false;
    if (!empty) {
        Q_EMIT changed(); // now they are known to be missing
        return false;
    }
    // An empty history makes the defaults the user's, so storable() turns true even though the
    // user changed nothing.
    m_unread.reset();
    m_limitsStandIn.reset();
    Q_EMIT changed();
    return true;
}

void PreferenceState::set(const Preferences &value, ChangedBy by)
{
    const Preferences old = m_value;
    m_value = value;
    if (by == ChangedBy::user) {
        m_changedByUser = true;
        if (!sameLimits(old, value))
            m_limitsStandIn.reset();
    }
    Q_EMIT changed();
    if (m_changeHandling)
        m_changeHandling(old);
}

void PreferenceState::adoptLimits()
{
    m_limitsStandIn.reset();
    set(m_value, ChangedBy::user);
}

bool PreferenceState::contentFontAvailable() const
{
    return m_value.font == QLatin1String("system") || m_fontAvailable(m_value.font, m_value.fontSize);
}

QFont PreferenceState::contentFont() const
{
    QFont font = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
        : QFont();
    if (m_value.font != QLatin1String("system") && m_fontAvailable(m_value.font, m_value.fontSize)) {
        font = QFont(m_value.font);
        font.setWeight(QFont::Normal);
        font.setStyle(QFont::StyleNormal);
    }
    // The size is in points of the design, one to a device-independent pixel.
    if (std::isfinite(m_value.fontSize) && m_value.fontSize > 0)
        font.setPixelSize(std::max(1, int(std::lround(m_value.fontSize))));
    return font;
}

} // namespace ostrel
