#pragma once

#include "app/model/preferences/Preferences.h"

#include <QFont>
#include <QObject>
#include <QString>

#include <functional>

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
    // even when the value equals the current one.
    void set(const Preferences &value);
    // Changes some fields of the current value (through set()).
    template <typename Edit>
    void edit(Edit &&change)
    {
        Preferences next = m_value;
        change(next);
        set(next);
    }
    // Takes the stored value at start, before anything follows the preferences.
    void load(const Preferences &value) { m_value = value; }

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
    FontCheck m_fontAvailable;
    ChangeHandling m_changeHandling;
};

} // namespace ostrel
