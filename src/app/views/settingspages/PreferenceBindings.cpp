#include "app/views/settingspages/PreferenceBindings.h"

#include "app/views/settingspages/PageSupport.h"
#include "app/views/settingspages/SettingsForm.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>

namespace ostrel {

PreferenceBindings::PreferenceBindings(AppModel &model, QObject *parent) : QObject(parent), m_model(model)
{
    connect(&m_model, &AppModel::preferencesChanged, this, &PreferenceBindings::refresh);
}

void PreferenceBindings::write(const std::function<void(Preferences &)> &change)
{
    SettingsPageSupport::edit(m_model, change);
}

void PreferenceBindings::toggle(QAbstractButton *box, Field<bool> field, std::function<void(bool)> after)
{
    connect(box, &QAbstractButton::toggled, this, [this, write = field.write, after = std::move(after)](bool on) {
        this->write([&](Preferences &p) { write(p, on); });
        if (after)
            after(on);
    });
    const QPointer<QAbstractButton> shown(box);
    m_shows.append([this, shown, read = std::move(field.read)] {
        if (!shown)
            return;
        const QSignalBlocker blocker(shown);
        shown->setChecked(read(m_model.preferences()));
    });
    m_shows.last()();
}

void PreferenceBindings::stepper(GridStepper *stepper, qint64 Preferences::*field)
{
    stepper->onChange = [this, field](int value) { write([&](Preferences &p) { p.*field = value; }); };
    const QPointer<GridStepper> shown(stepper);
    m_shows.append([this, shown, field] {
        if (shown)
            shown->display(int(std::clamp<qint64>(m_model.preferences().*field, 0, 1'000'000)));
    });
    m_shows.last()();
}

void PreferenceBindings::choice(QComboBox *combo, Field<int> field, std::function<void(int)> after)
{
    connect(combo, &QComboBox::activated, this,
            [this, combo, write = field.write, after = std::move(after)](int index) {
                const int value = combo->itemData(index).toInt();
                this->write([&](Preferences &p) { write(p, value); });
                if (after)
                    after(value);
            });
    const QPointer<QComboBox> shown(combo);
    m_shows.append([this, shown, read = std::move(field.read)] {
        if (!shown)
            return;
        const QSignalBlocker blocker(shown);
        shown->setCurrentIndex(shown->findData(read(m_model.preferences())));
    });
    m_shows.last()();
}

void PreferenceBindings::refresh()
{
    for (const auto &show : std::as_const(m_shows))
        show();
}

} // namespace ostrel
