#pragma once

#include "app/model/preferences/Preferences.h"
#include "app/model/preferences/SettingsStore.h"

#include <QFont>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace ostrel {

// The preferences as the application uses them now, and the content font they
// choose. Owned by the model (AppModel::preferenceState()), which stores each
// change and applies it (hot keys, recording, previews) after changed().
class PreferenceState : public QObject {
    Q_OBJECT
public:
    // Whether a content font of this name or family exists.
    using FontCheck = std::function<bool(const QString &font, double size)>;
    // The model's change handling, given the value before the change.
    using ChangeHandling = std::function<void(const Preferences &old)>;

    // An absent `fontAvailable` asks the font database.
    PreferenceState(FontCheck fontAvailable, ChangeHandling changeHandling, QObject *parent = nullptr);

    const Preferences &value() const { return m_value; }
    // Takes the value, emits changed() and runs the model's change handling,
    // even when the value equals the current one. Who made the change: the
    // user (in a window, or an agent on their behalf), or the application of
    // itself (a migration, a fallback, the launch's own mark).
    enum class ChangedBy { user, application };
    void set(const Preferences &value, ChangedBy by = ChangedBy::user);
    // Changes some fields of the current value (through set()).
    template <typename Edit>
    void edit(Edit &&change)
    {
        Preferences next = m_value;
        change(next);
        set(next);
    }
    using Unread = SettingsStore::Unread;
    // Takes the stored value at start, before anything follows the preferences.
    // `unread`: the value stands in for stored preferences that could not be
    // read, and why. `limitsStandIn`: the history limits of the value are not
    // the user's (they stand in for unread ones since this start or an earlier
    // one). `nothingStored`: no settings were there at all; until the history
    // is read (historyRead()) they count as missing (Unread::settingsMissing).
    void load(const Preferences &value, std::optional<Unread> unread, std::optional<Unread> limitsStandIn,
              bool nothingStored = false);
    // The history was read (at start, or when the store opens later). Settings
    // that were not there beside an empty history are a first start's: the
    // defaults are the user's (true is returned, and changed() emitted).
    // Beside a history that holds clips they are settings that could not be
    // read: the limits stand in until the user sets them.
    bool historyRead(bool empty);
    // Nothing was stored and the history is not read yet (the store is
    // closed): whether this is a first start is not known, so the limits
    // stand in, and nothing is said about settings that could not be read.
    bool awaitingHistory() const { return m_firstStartUnsettled; }

    // Why the stored preferences could not be read at start: the values in
    // use are defaults standing in for them. Nothing when they were read (or
    // none were stored).
    const std::optional<Unread> &unreadAtStart() const { return m_unread; }
    // Whether the value may be stored over the user's record: not while it is
    // defaults standing in for a record that could not be read and the user
    // has changed nothing (a record that did not decode is left as it is).
    bool storable() const { return !m_unread || m_changedByUser; }
    // The history limits are not the user's: they stand in for unread ones,
    // and the retention rule deletes nothing by them, until the user sets
    // them (changes the count, the age limit or its switch, or the byte
    // budget) or confirms them (adoptLimits()). No other change ends this.
    bool limitsStandIn() const { return m_limitsStandIn.has_value(); }
    const std::optional<Unread> &limitsStandInReason() const { return m_limitsStandIn; }
    // The user confirmed the limits shown as theirs: they apply from now on
    // (and are stored as theirs).
    void adoptLimits();
    // Whether the fields of the history's limits (the retention rule) are the same.
    static bool sameLimits(const Preferences &a, const Preferences &b);

    // The font of clip content: the system font at Preferences::fontSize for
    // "system"; else the installed family Preferences::font at that size; else
    // the system font at that size. The size is in points of the design, taken
    // as device-independent pixels.
    QFont contentFont() const;
    // Whether the chosen content font is "system" or installed.
    bool contentFontAvailable() const;

Q_SIGNALS:
    void changed();

private:
    Preferences m_value;
    std::optional<Unread> m_unread;
    std::optional<Unread> m_limitsStandIn;
    bool m_firstStartUnsettled = false; // nothing was stored, and the history is not read yet
    bool m_changedByUser = false;
    FontCheck m_fontAvailable;
    ChangeHandling m_changeHandling;
};

} // namespace ostrel
