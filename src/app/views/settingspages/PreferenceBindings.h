#pragma once

#include "app/model/preferences/Preferences.h"

#include <QList>
#include <QObject>

#include <functional>

class QAbstractButton;
class QComboBox;

namespace ostrel {

class GridStepper;
class PreferenceState;

// Binds the controls of a settings page to the preferences, one line a
// control: the control writes its one field when the user changes it (the
// model stores the record at once), and shows the stored value now and after
// every change of the preferences, wherever it came from, without echoing it
// back.
class PreferenceBindings : public QObject {
    Q_OBJECT
public:
    // How a control reads and writes its preference.
    template <typename T>
    struct Field {
        std::function<T(const Preferences &)> read;
        std::function<void(Preferences &, T)> write;
    };
    template <typename T>
    static Field<T> member(T Preferences::*field)
    {
        return {[field](const Preferences &p) { return p.*field; }, [field](Preferences &p, T v) { p.*field = v; }};
    }

    explicit PreferenceBindings(PreferenceState &preferences, QObject *parent = nullptr);

    // A switch or check box. `after` runs once the user's value is written.
    void toggle(QAbstractButton *box, Field<bool> field, std::function<void(bool)> after = {});
    void toggle(QAbstractButton *box, bool Preferences::*field, std::function<void(bool)> after = {})
    {
        toggle(box, member(field), std::move(after));
    }
    // A stepper of a whole number.
    void stepper(GridStepper *stepper, qint64 Preferences::*field);
    // A pop-up menu whose items carry the values as their data.
    void choice(QComboBox *combo, Field<int> field, std::function<void(int)> after = {});
    template <typename Enum>
    void choice(QComboBox *combo, Enum Preferences::*field)
    {
        choice(combo,
               {[field](const Preferences &p) { return int(p.*field); },
                [field](Preferences &p, int v) { p.*field = Enum(v); }});
    }

    // Shows every bound preference's stored value (also done on every change).
    void refresh();

private:
    void write(const std::function<void(Preferences &)> &change);
    // Shows the stored value in `control` now and on every refresh (without
    // signals, so nothing is written back), while the control exists.
    template <typename Control, typename Show>
    void keep(Control *control, Show show);

    PreferenceState &m_preferences;
    QList<std::function<void()>> m_shows;
};

} // namespace ostrel
