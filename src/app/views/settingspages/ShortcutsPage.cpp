/*
 * Builds the shortcuts settings page: one row per action in a fixed table, each with a label, a
 * key recorder and a red status line that stays hidden unless there is a message. The recorder
 * comes from the makeRecorder service when there is one, otherwise a disabled button that only
 * shows the binding. A recording is passed to changeShortcut and followed by refresh; refresh also
 * runs on each PreferenceState change and redraws every row from the stored bindings and the
 * optional status map, both keyed by action name.
 */
#include "app/kit/forms/SettingsForm.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/views/settingspages/PageSupport.h"
#include "app/views/settingspages/SettingsPages.h"
#include "app/views/settingspages/SettingsTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Shown on the fallback button when the action has no binding.
const QString placeholder = QStringLiteral("クリックして記録");

} // namespace

// A function-local static, built once and alive for the program; its order is the order of the
// rows on screen, and the first string of each pair is the action name used as the binding key and
// object-name suffix.
const QList<std::pair<QString, QString>> &ShortcutsPage::rows()
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("history"), QStringLiteral("履歴メニューを開く")},
        {QStringLiteral("templates"), QStringLiteral("テンプレートを開く")},
        {QStringLiteral("ocr"), QStringLiteral("画面の文字を取り込む（OCR）")},
        {QStringLiteral("qr"), QStringLiteral("QR読取")},
        {QStringLiteral("color"), QStringLiteral("色ピッカー")},
        {QStringLiteral("image"), QStringLiteral("範囲を画像としてコピー")},
    };
    return table;
}

ShortcutsPage::ShortcutsPage(PreferenceState &preferences, SettingsPageServices services, QWidget *parent)
    : QWidget(parent), m_preferences(preferences), m_services(std::move(services))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);
    QVBoxLayout *section = form->addSection();
    for (const auto &[name, label] : rows()) {
        Row row;
        row.name = name;
        // A copy of the name is captured so the recorder callback keeps the action after the loop
        // variable is gone.
        const QString action = name;
        auto onRecord = [this, action](const std::optional<KeyBinding> &binding) {
            if (m_services.changeShortcut)
                m_services.changeShortcut(action, binding);
            // Redraws straight after the change request so the row shows what the preferences hold
            // now.
            refresh();
        };
        if (m_services.makeRecorder) {
            // The service builds the recorder widget and its setValue, and reports each recording
            // through onRecord.
            row.recorder = m_services.makeRecorder(this, onRecord);
        } else {
            auto *stand = new QPushButton(this);
            stand->setEnabled(false);
            row.recorder.widget = stand;
            row.recorder.setValue = [stand](const QString &display) { stand->setText(display); };
        }
        // Object names follow the action, e.g. "shortcuts.history".
        row.recorder.widget->setObjectName(QStringLiteral("shortcuts.") + name);
        row.recorder.widget->setFixedSize(245, 36);
        auto *line = new QHBoxLayout;
        line->addWidget(new QLabel(label));
        line->addStretch(1);
        line->addWidget(row.recorder.widget, 0, Qt::AlignVCenter);
        section->addLayout(line);
        row.status = new QLabel;
        row.status->setObjectName(QStringLiteral("shortcuts.status.") + name);
        row.status->setWordWrap(true);
        QFont font = row.status->font();
        // Two pixels smaller than the default but not under 10: 13 gives 11, 11 gives 10 rather
        // than 9.
        font.setPixelSize(qMax(10, QFontInfo(font).pixelSize() - 2));
        row.status->setFont(font);
        QPalette palette = row.status->palette();
        palette.setColor(QPalette::WindowText, QColor(0xD7, 0x2D, 0x2D));
        row.status->setPalette(palette);
        row.status->hide();
        section->addWidget(row.status);
        m_rows.append(row);
    }
    QLabel *glyphs = SettingsForm::addCaption(section, SettingsTexts::modifierGlyphs);
    glyphs->setObjectName(QStringLiteral("shortcuts.modifierGlyphs"));
    SettingsForm::addCaption(section, SettingsTexts::shortcutsCaption);
    form->finish();

    connect(&m_preferences, &PreferenceState::changed, this, &ShortcutsPage::refresh);
    refresh();
}

void ShortcutsPage::refresh()
{
    const auto &bindings = m_preferences.value().shortcuts;
    const QMap<QString, QString> status
        = m_services.shortcutsStatus ? m_services.shortcutsStatus() : QMap<QString, QString>();
    for (Row &row : m_rows) {
        const auto binding = bindings.constFind(row.name);
        if (row.recorder.setValue)
            row.recorder.setValue(binding != bindings.constEnd() ? binding->display : QString());
        // Only the fallback button gets the placeholder; a recorder from makeRecorder shows
        // whatever its own setValue makes of the empty string.
        if (auto *stand = qobject_cast<QPushButton *>(row.recorder.widget); stand && !m_services.makeRecorder)
            stand->setText(binding != bindings.constEnd() ? binding->display : placeholder);
        const auto message = status.constFind(row.name);
        row.status->setText(message != status.constEnd() ? *message : QString());
        // Visible exactly when the map has an entry for this action, even if that entry is an
        // empty string.
        row.status->setVisible(message != status.constEnd());
    }
}

} // namespace ostrel
