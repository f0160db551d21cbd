/*
 * Builds the appearance settings page from five section builders. Each user action copies the
 * current Preferences, changes one field and stores it through PreferenceState::set, and sync then
 * shows the model's state again. sync runs once at construction and again on every
 * PreferenceState::changed, with the combo boxes' signals blocked while it moves them. The HEX
 * field keeps a draft: m_shownHex remembers the stored hex last written into the field, so typed
 * but unsubmitted text survives later syncs until the stored colour itself changes. Choosing a
 * colour and resetting go through the optional ViewServices; without a colour chooser or an alert
 * presenter, those two actions do nothing.
 */
#include "app/views/appearance/AppearancePage.h"

#include "app/kit/theme/ControlStyles.h"
#include "app/kit/theme/Theme.h"
#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/preferences/HexColor.h"
#include "app/views/appearance/AppearanceCards.h"
#include "app/views/appearance/AppearanceTexts.h"
#include "app/views/appearance/ContrastPreview.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

namespace {

// The colour well: a button filled with its colour.
class ColorWell final : public QPushButton {
public:
    // A fixed 44 by 24 size keeps the well the same in every row, whatever the style would size a
    // button to.
    explicit ColorWell(QWidget *parent) : QPushButton(parent) { setFixedSize(44, 24); }
    QColor color = Qt::black;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(palette().color(QPalette::Base));
        // The outer outline is inset half a pixel so its 1 px pen lands on whole pixels; the
        // colour swatch sits 4 px inside it.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 3, 3);
    }
};

// The label "選択した項目" on a faint rounded plate.
class SelectedSample final : public QLabel {
public:
    SelectedSample(const QString &text, QWidget *parent) : QLabel(text, parent) { setContentsMargins(8, 8, 8, 8); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor plate = palette().color(QPalette::WindowText);
        plate.setAlphaF(0.1f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        // The painter has to end before QLabel paints, because QLabel opens its own painter on the
        // same widget and a widget can have only one active painter.
        painter.end();
        QLabel::paintEvent(event);
    }
};

QGroupBox *section(const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    box->setFlat(true);
    return box;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    // The caption is 85% of the label's point size; for example, 13 pt becomes 11.05 pt.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The stored font sizes in the order of the size picker's items; sync maps a size to an index
// through this table.
const double fontSizes[] = {13, 14, 16};

// Form labels of one width, so the rows of separate forms line up.
QLabel *formLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The 120 px minimum width lines up the label columns of the separate form layouts.
    label->setMinimumWidth(120);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

QStringList AppearancePage::fontEntries(QStringList families)
{
    // Sorting happens before "system" is prepended, so "system" stays first whatever the families
    // are called; duplicate families are kept.
    std::sort(families.begin(), families.end(), [](const QString &a, const QString &b) { return a < b; });
    families.prepend(QStringLiteral("system"));
    return families;
}

AppearancePage::AppearancePage(PreferenceState &preferences, Theme &theme, ViewServices services,
                               std::optional<QStringList> families, QWidget *parent)
    : QWidget(parent), m_preferences(preferences), m_theme(theme), m_services(std::move(services))
{
    setObjectName(QStringLiteral("Ostrel.appearancePage"));
    // The settings window scrolls its pages.
    QWidget *content = this;
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(24, 16, 24, 24);
    page->setSpacing(18);
    page->addWidget(buildScheme(content));
    page->addWidget(buildContrast(content));
    page->addWidget(buildDesktopNote(content));
    // Families passed in replace the font database, so the page can be built with a fixed list.
    page->addWidget(buildFonts(content, families ? *families : QFontDatabase::families()));
    page->addWidget(buildSample(content));
    m_reset = new QPushButton(AppearanceTexts::reset, content);
    m_reset->setObjectName(QStringLiteral("Ostrel.appearancePage.reset"));
    page->addWidget(m_reset, 0, Qt::AlignLeft);
    page->addStretch(1);

    // The build functions must run first because connectControls uses the members they assign;
    // sync then fills every control from the stored preferences.
    connectControls();
    sync();
}

QWidget *AppearancePage::buildScheme(QWidget *content)
{
    auto *scheme = new QWidget(content);
    auto *schemeColumn = new QVBoxLayout(scheme);
    schemeColumn->setContentsMargins(0, 0, 0, 0);
    schemeColumn->setSpacing(8);
    auto *modeHeading = new QLabel(AppearanceTexts::modeHeading, scheme);
    QFont headline = modeHeading->font();
    headline.setWeight(QFont::DemiBold);
    modeHeading->setFont(headline);
    schemeColumn->addWidget(modeHeading);
    m_cards = new AppearanceCards(scheme);
    schemeColumn->addWidget(m_cards);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_colorMode = new QComboBox(scheme);
    m_colorMode->setObjectName(QStringLiteral("Ostrel.appearancePage.colorMode"));
    m_colorMode->addItem(AppearanceTexts::mono, QStringLiteral("mono"));
    m_colorMode->addItem(AppearanceTexts::systemAccent, QStringLiteral("system"));
    m_colorMode->addItem(AppearanceTexts::custom, QStringLiteral("custom"));
    // The item data holds the raw colour-mode names that sync looks up with findData; the texts
    // are only shown.
    ControlStyles::menuSurface(m_colorMode);
    form->addRow(formLabel(AppearanceTexts::color, scheme), m_colorMode);
    schemeColumn->addLayout(form);

    m_customRows = new QWidget(scheme);
    auto *custom = new QFormLayout(m_customRows);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_colorWell = new ColorWell(m_customRows);
    m_colorWell->setObjectName(QStringLiteral("Ostrel.appearancePage.colorWell"));
    m_colorWell->setAccessibleName(AppearanceTexts::primaryColor);
    custom->addRow(formLabel(AppearanceTexts::primaryColor, m_customRows), m_colorWell);
    m_hexField = new QLineEdit(m_customRows);
    m_hexField->setObjectName(QStringLiteral("Ostrel.appearancePage.hex"));
    m_hexField->setAccessibleName(AppearanceTexts::hex);
    m_hexField->setMaximumWidth(160);
    ControlStyles::fieldSurface(m_hexField);
    custom->addRow(formLabel(AppearanceTexts::hex, m_customRows), m_hexField);
    m_hexError = new QLabel(m_customRows);
    m_hexError->setObjectName(QStringLiteral("Ostrel.appearancePage.hexError"));
    QPalette red = m_hexError->palette();
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    m_hexError->setPalette(red);
    QFont small = m_hexError->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_hexError->setFont(small);
    custom->addRow(formLabel(QString(), m_customRows), m_hexError);
    // The error row starts hidden; only a rejected HEX submission shows it.
    custom->setRowVisible(m_hexError, false);
    schemeColumn->addWidget(m_customRows);
    return scheme;
}

QWidget *AppearancePage::buildContrast(QWidget *content)
{
    auto *contrast = section(AppearanceTexts::contrastHeading, content);
    auto *contrastColumn = new QVBoxLayout(contrast);
    m_contrast = new ContrastPreview(m_theme, contrast);
    contrastColumn->addWidget(m_contrast);
    return contrast;
}

// What follows the desktop (no macOS materials here).
QWidget *AppearancePage::buildDesktopNote(QWidget *content)
{
    auto *desktop = section(AppearanceTexts::desktopHeading, content);
    auto *desktopColumn = new QVBoxLayout(desktop);
    auto *desktopNote = new QLabel(AppearanceTexts::desktopNote, desktop);
    desktopNote->setWordWrap(true);
    desktopColumn->addWidget(desktopNote);
    return desktop;
}

QWidget *AppearancePage::buildFonts(QWidget *content, const QStringList &families)
{
    auto *fonts = section(AppearanceTexts::fontHeading, content);
    auto *fontForm = new QFormLayout(fonts);
    fontForm->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_font = new QComboBox(fonts);
    m_font->setObjectName(QStringLiteral("Ostrel.appearancePage.font"));
    m_font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_font->setMinimumContentsLength(22);
    m_font->setMaxVisibleItems(20);
    const QStringList entries = fontEntries(families);
    // The first entry is labelled with the system font text but carries the data "system", so a
    // stored "system" selects it.
    m_font->addItem(AppearanceTexts::systemFont, entries.constFirst());
    for (qsizetype i = 1; i < entries.size(); ++i)
        m_font->addItem(entries.at(i), entries.at(i));
    ControlStyles::menuSurface(m_font);
    fontForm->addRow(formLabel(AppearanceTexts::contentFont, fonts), m_font);
    m_size = new QComboBox(fonts);
    m_size->setObjectName(QStringLiteral("Ostrel.appearancePage.fontSize"));
    // These values must equal the fontSizes table, because sync looks the size up there and not in
    // the items.
    m_size->addItem(AppearanceTexts::small, 13.0);
    m_size->addItem(AppearanceTexts::standard, 14.0);
    m_size->addItem(AppearanceTexts::large, 16.0);
    ControlStyles::menuSurface(m_size);
    fontForm->addRow(formLabel(AppearanceTexts::fontSize, fonts), m_size);
    fontForm->addRow(caption(AppearanceTexts::fontNote, fonts));
    return fonts;
}

QWidget *AppearancePage::buildSample(QWidget *content)
{
    auto *preview = section(AppearanceTexts::previewHeading, content);
    auto *previewColumn = new QVBoxLayout(preview);
    m_sample = new QLabel(AppearanceTexts::sample, preview);
    m_sample->setObjectName(QStringLiteral("Ostrel.appearancePage.sample"));
    m_sample->setContentsMargins(0, 8, 0, 8);
    previewColumn->addWidget(m_sample);
    auto *samples = new QHBoxLayout;
    auto *copyLook = new QPushButton(AppearanceTexts::copyLook, preview);
    ControlStyles::accentButton(copyLook);
    samples->addWidget(copyLook, 0, Qt::AlignVCenter);
    samples->addWidget(new SelectedSample(AppearanceTexts::selectedItem, preview), 0, Qt::AlignVCenter);
    samples->addStretch(1);
    previewColumn->addLayout(samples);
    return preview;
}

void AppearancePage::connectControls()
{
    connect(m_cards, &AppearanceCards::activated, this, [this](const QString &value) {
        Preferences next = m_preferences.value();
        // A value with no matching appearance falls back to system instead of leaving the field
        // unchanged.
        next.appearance = Preferences::appearanceFromRaw(value).value_or(Preferences::Appearance::system);
        m_preferences.set(next);
    });
    connect(m_colorMode, &QComboBox::activated, this, [this](int index) {
        Preferences next = m_preferences.value();
        // The combo box's item data is parsed back; a value that does not parse is stored as mono.
        next.colorMode = Preferences::colorModeFromRaw(m_colorMode->itemData(index).toString())
                             .value_or(Preferences::ColorMode::mono);
        m_preferences.set(next);
    });
    connect(m_colorWell, &QPushButton::clicked, this, &AppearancePage::chooseColor);
    connect(m_hexField, &QLineEdit::returnPressed, this, &AppearancePage::submitHex);
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        Preferences next = m_preferences.value();
        next.font = m_font->itemData(index).toString();
        m_preferences.set(next);
    });
    connect(m_size, &QComboBox::activated, this, [this](int index) {
        Preferences next = m_preferences.value();
        next.fontSize = m_size->itemData(index).toDouble();
        m_preferences.set(next);
    });
    connect(m_reset, &QPushButton::clicked, this, &AppearancePage::resetAppearance);
    // Any change to the preferences, from this page or elsewhere, shows here through sync.
    connect(&m_preferences, &PreferenceState::changed, this, &AppearancePage::sync);
    // A theme change repaints only the contrast preview; the other controls follow the
    // preferences.
    connect(&m_theme, &Theme::changed, this, [this] { m_contrast->refresh(); });
}

void AppearancePage::sync()
{
    const Preferences &p = m_preferences.value();
    // A stored appearance that names no card leaves every card unchecked.
    m_cards->setSelection(Preferences::rawValue(p.appearance));
    {
        // The blocker keeps this programmatic move from sending index-change signals back out
        // while the stored value is being shown.
        const QSignalBlocker block(m_colorMode);
        m_colorMode->setCurrentIndex(m_colorMode->findData(Preferences::rawValue(p.colorMode)));
    }
    // The colour well and HEX rows only show for the custom colour mode, but they are updated in
    // every mode.
    m_customRows->setVisible(p.colorMode == Preferences::ColorMode::custom);
    // A stored hex that does not parse draws the well in black.
    static_cast<ColorWell *>(m_colorWell)->color = HexColor::fromHex(p.hex).value_or(QColor(Qt::black));
    m_colorWell->update();
    // Comparing against the last stored value and not against the field keeps a typed but
    // unsubmitted draft through later syncs.
    if (p.hex != m_shownHex) {
        // The draft follows the stored colour whenever that changes.
        m_shownHex = p.hex;
        m_hexField->setText(p.hex);
    }
    {
        const QSignalBlocker block(m_font);
        // A stored family that is not installed keeps its name and selects nothing.
        m_font->setCurrentIndex(m_font->findData(p.font));
    }
    {
        const QSignalBlocker block(m_size);
        int index = -1;
        // This is an exact floating-point match, and a size outside the table leaves index at −1,
        // so the picker shows no entry.
        for (int i = 0; i < int(std::size(fontSizes)); ++i) {
            if (fontSizes[i] == p.fontSize)
                index = i;
        }
        m_size->setCurrentIndex(index);
    }
    // The sample takes the combined content font from the model, so it shows the family and size
    // as they apply.
    m_sample->setFont(m_preferences.contentFont());
    m_contrast->refresh();
}

void AppearancePage::submitHex()
{
    const QString draft = m_hexField->text();
    // A draft that fails to parse is not stored; the error row appears, and the field keeps the
    // draft so it can be corrected.
    if (!HexColor::fromHex(draft)) {
        m_hexError->setText(AppearanceTexts::hexError);
        static_cast<QFormLayout *>(m_customRows->layout())->setRowVisible(m_hexError, true);
        return;
    }
    m_hexError->clear();
    static_cast<QFormLayout *>(m_customRows->layout())->setRowVisible(m_hexError, false);
    Preferences next = m_preferences.value();
    // The stored hex is the upper-cased draft.
    next.hex = draft.toUpper();
    m_preferences.set(next);
    // Clearing m_shownHex makes the sync below rewrite the field with the stored, upper-cased
    // value, and with no draft left over.
    m_shownHex.clear();
    sync();
}

void AppearancePage::chooseColor()
{
    if (!m_services.chooseColor)
        return;
    // The chooser opens on the stored colour, or black when that does not parse.
    const QColor initial = HexColor::fromHex(m_preferences.value().hex).value_or(QColor(Qt::black));
    const std::optional<QColor> chosen = m_services.chooseColor(this, {initial, AppearanceTexts::primaryColor});
    // A cancelled chooser leaves the preferences and the draft untouched.
    if (!chosen)
        return;
    Preferences next = m_preferences.value();
    next.hex = HexColor::toHex(*chosen);
    m_preferences.set(next);
    // The draft follows the stored colour, even when it did not change.
    m_shownHex.clear();
    sync();
}

void AppearancePage::resetAppearance()
{
    // The safe button is the default: the reset cannot be undone.
    const Alert confirm{AppearanceTexts::resetQuestion,
                        AppearanceTexts::resetMessage,
                        {AppearanceTexts::resetConfirm, AppearanceTexts::cancel},
                        0,
                        AlertKind::warning,
                        1};
    // Only a result of 0, the confirm button, resets; a missing alert presenter or any other
    // answer leaves everything as it was.
    if (!m_services.alerts || m_services.alerts->run(confirm) != 0)
        return;
    // Only the five appearance fields take their defaults; every other preference is copied from
    // the current value unchanged.
    const Preferences defaults;
    Preferences next = m_preferences.value();
    next.appearance = defaults.appearance;
    next.colorMode = defaults.colorMode;
    next.font = defaults.font;
    next.fontSize = defaults.fontSize;
    next.hex = defaults.hex;
    m_preferences.set(next);
    // Clearing m_shownHex makes the HEX field show the default colour and drops any draft.
    m_shownHex.clear();
    sync();
}

} // namespace ostrel
