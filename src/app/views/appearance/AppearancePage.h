#pragma once

#include "app/kit/services/ViewServices.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ostrel {

class AppearanceCards;
class ContrastPreview;
class PreferenceState;
class Theme;

// The settings page "外観": colour scheme cards, the accent (mono, the desktop's
// or a custom colour with its HEX field), the accent as drawn with its contrast,
// the content font and size, a live sample, and the reset of these settings.
// Every control writes the preferences at once.
class AppearancePage : public QWidget {
    Q_OBJECT
public:
    // `services`: the colour chooser of the custom colour and the alert that
    // confirms the reset. `families`: the installed font families (read from the
    // font database when absent).
    AppearancePage(PreferenceState &preferences, Theme &theme, ViewServices services,
                   std::optional<QStringList> families = std::nullopt, QWidget *parent = nullptr);

    // The font entries: "system" first, then the families sorted by plain comparison.
    static QStringList fontEntries(QStringList families);

    // Parts the tests and the screenshots reach.
    AppearanceCards *cards() const { return m_cards; }
    QComboBox *colorMode() const { return m_colorMode; }
    QWidget *customRows() const { return m_customRows; }
    QPushButton *colorWell() const { return m_colorWell; }
    QLineEdit *hexField() const { return m_hexField; }
    QLabel *hexError() const { return m_hexError; }
    ContrastPreview *contrastPreview() const { return m_contrast; }
    QComboBox *fontPicker() const { return m_font; }
    QComboBox *sizePicker() const { return m_size; }
    QLabel *sample() const { return m_sample; }
    QPushButton *resetButton() const { return m_reset; }

    // The hex check run when the HEX field is submitted.
    void submitHex();
    void chooseColor();
    void resetAppearance();

private:
    // The page's sections, top to bottom: scheme, colour mode and custom colour;
    // the accent as drawn; what follows the desktop; the content font; the live sample.
    QWidget *buildScheme(QWidget *content);
    QWidget *buildContrast(QWidget *content);
    QWidget *buildDesktopNote(QWidget *content);
    QWidget *buildFonts(QWidget *content, const QStringList &families);
    QWidget *buildSample(QWidget *content);
    // Every control writes the preferences; the model's and the theme's changes show.
    void connectControls();
    void sync();

    PreferenceState &m_preferences;
    Theme &m_theme;
    ViewServices m_services;
    QString m_shownHex;
    AppearanceCards *m_cards;
    QComboBox *m_colorMode;
    QWidget *m_customRows;
    QPushButton *m_colorWell;
    QLineEdit *m_hexField;
    QLabel *m_hexError;
    ContrastPreview *m_contrast;
    QComboBox *m_font;
    QComboBox *m_size;
    QLabel *m_sample;
    QPushButton *m_reset;
};

} // namespace ostrel
