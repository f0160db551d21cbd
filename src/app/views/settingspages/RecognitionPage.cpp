/*
 * Builds the recognition page: OCR settings with screen-capture and file-import buttons, buttons
 * that capture a colour or an image, and QR settings with their own capture and import buttons.
 * The switches and the language menu are bound through PreferenceBindings. Capture buttons forward
 * to the services' ShellRequests; import buttons read a chosen file and pass the image to
 * CaptureSession::recognize. refresh() only decides which buttons are enabled. It runs on
 * preference changes, on busyChanged, and right after each bound switch is written.
 */
#include "app/kit/forms/SettingsForm.h"
#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/views/settingspages/ImageImport.h"
#include "app/views/settingspages/PageSupport.h"
#include "app/views/settingspages/PreferenceBindings.h"
#include "app/views/settingspages/SettingsPages.h"
#include "app/views/settingspages/SettingsTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

RecognitionPage::RecognitionPage(PreferenceState &preferences, CaptureSession &capture, SettingsPageServices services,
                                 QWidget *parent)
    : QWidget(parent), m_preferences(preferences), m_capture(capture), m_services(std::move(services))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);

    QVBoxLayout *ocr = form->addSection(SettingsTexts::ocrSection);
    m_ocrEnabled = SettingsForm::addToggle(ocr, SettingsTexts::ocrEnabled);
    m_ocrEnabled->setObjectName(QStringLiteral("recognition.ocrEnabled"));
    m_language = new QComboBox;
    m_language->setObjectName(QStringLiteral("recognition.language"));
    // Each item's data is the enum's int, which the Enum overload of choice() converts back when
    // the user picks it.
    m_language->addItem(SettingsTexts::languageJapaneseEnglish, int(Preferences::OcrLanguage::japaneseEnglish));
    m_language->addItem(SettingsTexts::languageEnglish, int(Preferences::OcrLanguage::english));
    m_language->addItem(SettingsTexts::languageAutomatic, int(Preferences::OcrLanguage::automatic));
    SettingsForm::addRow(ocr, SettingsTexts::ocrLanguage, m_language);
    m_correction = SettingsForm::addToggle(ocr, SettingsTexts::correction);
    m_correction->setObjectName(QStringLiteral("recognition.correction"));
    SettingsForm::addCaption(ocr, SettingsTexts::correctionCaption);
    m_preserveLines = SettingsForm::addToggle(ocr, SettingsTexts::preserveLines);
    m_preserveLines->setObjectName(QStringLiteral("recognition.preserveLines"));
    // A plain line between the OCR switches and the image switch, where the recognised text is
    // saved.
    SettingsForm::addText(ocr, SettingsTexts::ocrSaves);
    m_saveImage = SettingsForm::addToggle(ocr, SettingsTexts::saveOCRImage);
    m_saveImage->setObjectName(QStringLiteral("recognition.saveOCRImage"));
    m_captureText = SettingsForm::addButton(ocr, SettingsTexts::captureText);
    m_captureText->setObjectName(QStringLiteral("recognition.captureText"));
    m_importText = SettingsForm::addButton(ocr, SettingsTexts::importText);
    m_importText->setObjectName(QStringLiteral("recognition.importText"));
    SettingsForm::addCaption(ocr, SettingsTexts::ocrCaption);

    QVBoxLayout *colour = form->addSection(SettingsTexts::colourSection);
    m_captureColor = SettingsForm::addButton(colour, SettingsTexts::captureColor);
    m_captureColor->setObjectName(QStringLiteral("recognition.captureColor"));
    m_captureImage = SettingsForm::addButton(colour, SettingsTexts::captureImage);
    m_captureImage->setObjectName(QStringLiteral("recognition.captureImage"));
    SettingsForm::addCaption(colour, SettingsTexts::colourCaption);

    QVBoxLayout *qr = form->addSection(SettingsTexts::qrSection);
    m_qrEnabled = SettingsForm::addToggle(qr, SettingsTexts::qrEnabled);
    m_qrEnabled->setObjectName(QStringLiteral("recognition.qrEnabled"));
    SettingsForm::addText(qr, SettingsTexts::qrSaves);
    SettingsForm::addCaption(qr, SettingsTexts::qrCaption);
    m_captureQR = SettingsForm::addButton(qr, SettingsTexts::captureQR);
    m_captureQR->setObjectName(QStringLiteral("recognition.captureQR"));
    m_importQR = SettingsForm::addButton(qr, SettingsTexts::importQR);
    m_importQR->setObjectName(QStringLiteral("recognition.importQR"));
    form->finish();

    // Parented to the page, so the bindings live exactly as long as it does.
    auto *bindings = new PreferenceBindings(m_preferences, this);
    // Passed as each switch's after-callback, so the buttons follow the switch as soon as the
    // user's value is written, in addition to the refresh on PreferenceState::changed.
    const auto buttons = [this](bool) { refresh(); };
    bindings->toggle(m_ocrEnabled, &Preferences::ocrEnabled, buttons);
    // The language menu has no callback because it does not affect any button.
    bindings->choice(m_language, &Preferences::ocrLanguage);
    bindings->toggle(m_correction, &Preferences::correction, buttons);
    bindings->toggle(m_preserveLines, &Preferences::preserveLines, buttons);
    bindings->toggle(m_saveImage, &Preferences::saveOCRImage, buttons);
    bindings->toggle(m_qrEnabled, &Preferences::qrEnabled, buttons);
    // false asks for text capture and true for QR capture, the same flag importImage passes on.
    connect(m_captureText, &QPushButton::clicked, this, [this] { m_services.requests.requestCapture(false); });
    connect(m_captureQR, &QPushButton::clicked, this, [this] { m_services.requests.requestCapture(true); });
    connect(m_captureColor, &QPushButton::clicked, this, [this] { m_services.requests.requestColorPick(); });
    connect(m_captureImage, &QPushButton::clicked, this, [this] { m_services.requests.requestImageCapture(); });
    connect(m_importText, &QPushButton::clicked, this, [this] { importImage(false); });
    connect(m_importQR, &QPushButton::clicked, this, [this] { importImage(true); });
    connect(&m_preferences, &PreferenceState::changed, this, &RecognitionPage::refresh);
    // busyChanged drives refresh() because the import buttons depend on the capture being idle.
    connect(&m_capture, &CaptureSession::busyChanged, this, &RecognitionPage::refresh);
    refresh();
}

void RecognitionPage::refresh()
{
    const Preferences &p = m_preferences.value();
    // Only the import buttons check busy; the screen-capture buttons stay enabled while a capture
    // runs.
    const bool busy = m_capture.busy();
    const bool captures = m_services.capturesAvailable;
    const bool canImport = bool(m_services.chooseFile);
    // For example, with captures installed, OCR on and a capture busy, captureText is enabled and
    // importText is disabled.
    m_captureText->setEnabled(captures && p.ocrEnabled);
    m_importText->setEnabled(canImport && p.ocrEnabled && !busy);
    // The colour and image buttons depend only on whether the capture actions are installed.
    m_captureColor->setEnabled(captures);
    m_captureImage->setEnabled(captures);
    m_captureQR->setEnabled(captures && p.qrEnabled);
    m_importQR->setEnabled(canImport && p.qrEnabled && !busy);
}

void RecognitionPage::importImage(bool qr)
{
    // importImage is public, so it checks for the chooser again even though the button's state
    // already reflects it.
    if (!m_services.chooseFile)
        return;
    const std::optional<QString> path
        = m_services.chooseFile(window(), {FileRequest::Mode::open, ImageImport::fileFilter(), QString()});
    if (!path)
        return;
    // ImageImport::read returns nullopt when the file cannot be read as an image.
    const std::optional<QImage> image = ImageImport::read(*path);
    if (!image) {
        Alert alert;
        alert.message = SettingsTexts::imageUnreadable;
        alert.informativeText = SettingsTexts::imageUnreadableInformative;
        alert.buttons = {SettingsTexts::ok};
        // The error kind goes with the single OK button; without an alert service the failure is
        // silent.
        alert.kind = AlertKind::error;
        if (m_services.alerts)
            m_services.alerts->run(alert);
        return;
    }
    // The decoded image goes to the model, with qr choosing QR or text recognition.
    m_capture.recognize(*image, qr, std::nullopt);
}

} // namespace ostrel
