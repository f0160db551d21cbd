/*
 * Implements the one-line bindings. Each binding method connects the control's user signal to a
 * write through PreferenceState::edit and registers, through keep(), a show closure that puts the
 * stored value back into the control while a QSignalBlocker silences it. refresh(), connected to
 * PreferenceState::changed, replays every show closure in the order the controls were bound. A
 * change from any source therefore reaches every control without the control writing it back.
 */
#include "app/views/settingspages/PreferenceBindings.h"

#include "app/kit/forms/SettingsForm.h"
#include "app/model/appmodel/PreferenceState.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>

namespace ostrel {

PreferenceBindings::PreferenceBindings(PreferenceState &preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
    connect(&m_preferences, &PreferenceState::changed, this, &PreferenceBindings::refresh);
}

void PreferenceBindings::write(const std::function<void(Preferences &)> &change) { m_preferences.edit(change); }

template <typename Control, typename Show>
void PreferenceBindings::keep(Control *control, Show show)
{
    // The QPointer turns null when the control is destroyed; m_shows is never pruned, so the
    // closure stays and just returns from then on.
    const QPointer<Control> shown(control);
    m_shows.append([this, shown, show = std::move(show)] {
        if (!shown)
            return;
        // Blocking signals stops setChecked or setCurrentIndex from emitting toggled or activated,
        // which would write the shown value back.
        const QSignalBlocker blocker(shown.data());
        show(*shown, m_preferences.value());
    });
    // Runs the new closure at once, so the control shows the stored value as soon as it is bound.
    m_shows.last()();
}

void PreferenceBindings::toggle(QAbstractButton *box, Field<bool> field, std::function<void(bool)> after)
{
    connect(box, &QAbstractButton::toggled, this, [this, write = field.write, after = std::move(after)](bool on) {
        // this->write is the member that calls PreferenceState::edit; the bare write is the
        // field's setter captured above.
        this->write([&](Preferences &p) { write(p, on); });
        if (after)
            after(on);
    });
    keep(box,
         [read = std::move(field.read)](QAbstractButton &shown, const Preferences &p) { shown.setChecked(read(p)); });
}

void PreferenceBindings::stepper(GridStepper *stepper, qint64 Preferences::*field)
{
    // The int from the stepper is stored into the qint64 field as it is; only the shown value is
    // clamped.
    stepper->onChange = [this, field](int value) { write([&](Preferences &p) { p.*field = value; }); };
    keep(stepper, [field](GridStepper &shown, const Preferences &p) {
        // Clamps to 0..1,000,000 before narrowing to int; for example a stored 5,000,000 shows as
        // 1,000,000 and a stored -3 as 0, and the stored value is left unchanged.
        shown.display(int(std::clamp<qint64>(p.*field, 0, 1'000'000)));
    });
}

void PreferenceBindings::choice(QComboBox *combo, Field<int> field, std::function<void(int)> after)
{
    // activated fires only for the user's choice, and the value written is the item's data, not
    // its index.
    connect(combo, &QComboBox::activated, this,
            [this, combo, write = field.write, after = std::move(after)](int index) {
                const int value = combo->itemData(index).toInt();
                this->write([&](Preferences &p) { write(p, value); });
                if (after)
                    after(value);
            });
    keep(combo, [read = std::move(field.read)](QComboBox &shown, const Preferences &p) {
        // findData returns -1 when no item carries the stored value, and index -1 leaves the combo
        // box with no current item.
        shown.setCurrentIndex(shown.findData(read(p)));
    });
}

void PreferenceBindings::refresh()
{
    // std::as_const keeps the loop from detaching the implicitly shared list.
    for (const auto &show : std::as_const(m_shows))
        show();
}

} // namespace ostrel
