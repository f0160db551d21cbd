/*
 * Builds the settings page that shows the application's name, version, download link, data folder,
 * storage error and diagnostic copy, plus an update section when an AppUpdates is given. AboutInfo
 * turns the build's optional fields into text, AboutBrand draws the icon and wordmark for a light
 * or dark scheme, and UpdateSettings mirrors AppUpdates through sync on each changed signal.
 * AboutPage wires the model's storage error and the theme's changes to refreshStorage and
 * refreshBrand, which it also runs once at the end of construction to set the first state.
 */
#include "app/views/about/AboutPage.h"

#include "app/kit/artwork/BrandArtwork.h"
#include "app/kit/theme/ControlStyles.h"
#include "app/kit/theme/Theme.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/updates/AppUpdates.h"
#include "app/views/about/AboutTexts.h"
#include "core/clip/Clip.h"
#include "core/update/UpdateFeed.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Wraps the text, shrinks it to 85% of the label's font size and greys it with the placeholder
// colour; callers may override the role, as the folder label does.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A null image, as for missing artwork, gives a null pixmap so the label shows nothing.
QPixmap pixmap(const QImage &image) { return image.isNull() ? QPixmap() : QPixmap::fromImage(image); }

} // namespace

// --- AboutInfo --------------------------------------------------------------------------------

QString AboutInfo::versionText() const
{
    // Each absent part falls back to AboutTexts::missing; with version "1.4.0" and no build the
    // text is "1.4.0 (" + missing + ")".
    return version.value_or(AboutTexts::missing) + QStringLiteral(" (") + build.value_or(AboutTexts::missing)
        + QLatin1Char(')');
}

std::optional<QUrl> AboutInfo::downloadPageUrl() const
{
    if (!downloadPage)
        return std::nullopt;
    // The address must pass secureWebAddress; otherwise there is no URL and the page shows no
    // link.
    return secureWebAddress(*downloadPage);
}

QString AboutInfo::diagnosticText(const QString &systemVersion, bool storageProblem) const
{
    // The same version-and-build line as versionText, prefixed by the display name, then the
    // system version, then the storage label with its state, joined by single line breaks.
    return displayName + QLatin1Char(' ') + version.value_or(AboutTexts::missing) + QStringLiteral(" (")
        + build.value_or(AboutTexts::missing) + QStringLiteral(")\n") + systemVersion + QLatin1Char('\n')
        + AboutTexts::storageLabel + (storageProblem ? AboutTexts::storageProblem : AboutTexts::storageOk);
}

// --- AboutBrand -------------------------------------------------------------------------------

AboutBrand::AboutBrand(const QString &displayName, QWidget *parent)
    : QWidget(parent), m_displayName(displayName), m_icon(new QLabel(this)), m_name(new QLabel(this))
{
    // Icon and name sit side by side, vertically centred, with the stretch pushing them to the
    // left.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(16);
    m_icon->setObjectName(QStringLiteral("Ostrel.about.icon"));
    m_name->setObjectName(QStringLiteral("Ostrel.about.name"));
    m_name->setAccessibleName(displayName);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_name, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

void AboutBrand::setDark(bool dark, const QString &directory)
{
    // Pictures are requested at the widget's device pixel ratio.
    const qreal ratio = devicePixelRatioF();
    const QImage icon = BrandArtwork::image(QStringLiteral("App"), dark, QSize(80, 80), ratio, directory);
    m_icon->setPixmap(pixmap(icon));
    // A missing icon hides its label.
    m_icon->setVisible(!icon.isNull());
    // Hidden from assistive technologies: the name follows.
    m_icon->setAccessibleName(QString());
    const QImage wordmark = BrandArtwork::image(QStringLiteral("Wordmark"), dark, QSize(1000, 22), ratio, directory);
    // Without a wordmark picture the name falls back to the display name in bold at 1.6 times the
    // widget's font size.
    if (!wordmark.isNull()) {
        m_name->setText(QString());
        m_name->setPixmap(pixmap(wordmark));
    } else {
        m_name->setPixmap(QPixmap());
        m_name->setText(m_displayName);
        QFont bold = font();
        bold.setPointSizeF(bold.pointSizeF() * 1.6);
        bold.setWeight(QFont::Bold);
        m_name->setFont(bold);
    }
}

// --- UpdateSettings ---------------------------------------------------------------------------

UpdateSettings::UpdateSettings(AppUpdates &updates, QWidget *parent)
    : QWidget(parent), m_updates(updates), m_check(new QPushButton(AboutTexts::checkForUpdates, this)),
      m_automatic(new QCheckBox(AboutTexts::checkAutomatically, this)), m_status(new QLabel(this)),
      m_download(new QPushButton(AboutTexts::downloadPage, this))
{
    setObjectName(QStringLiteral("Ostrel.about.updates"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(AboutTexts::updatesHeading, this);
    box->setFlat(true);
    outer->addWidget(box);
    auto *column = new QVBoxLayout(box);
    m_check->setObjectName(QStringLiteral("Ostrel.about.checkForUpdates"));
    m_automatic->setObjectName(QStringLiteral("Ostrel.about.checkAutomatically"));
    m_status->setObjectName(QStringLiteral("Ostrel.about.updateStatus"));
    m_download->setObjectName(QStringLiteral("Ostrel.about.updateDownload"));
    ControlStyles::actionButton(m_check);
    ControlStyles::accentButton(m_download);
    auto *row = new QHBoxLayout;
    row->addWidget(m_check);
    row->addWidget(m_download);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(m_status);
    column->addWidget(m_automatic);
    // The click rechecks canCheckForUpdates, since the enabled state is only updated by sync.
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (m_updates.canCheckForUpdates())
            m_updates.checkForUpdates(true);
    });
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) { m_updates.setChecksAutomatically(on); });
    connect(m_download, &QPushButton::clicked, this, [this] { m_updates.openDownloadPage(); });
    // Every changed signal re-reads all of AppUpdates; the call below sets the initial state.
    connect(&m_updates, &AppUpdates::changed, this, &UpdateSettings::sync);
    sync();
}

void UpdateSettings::sync()
{
    m_check->setEnabled(m_updates.canCheckForUpdates());
    {
        // Blocks toggled while mirroring the model, so syncing does not write the same choice back
        // through setChecksAutomatically.
        const QSignalBlocker block(m_automatic);
        m_automatic->setChecked(m_updates.checksAutomatically());
    }
    QString status;
    switch (m_updates.status()) {
    // No check yet leaves the text empty, which hides the status label below.
    case AppUpdates::Status::none: break;
    case AppUpdates::Status::checking: status = AboutTexts::checking; break;
    case AppUpdates::Status::upToDate: status = AboutTexts::upToDate(m_updates.currentVersion()); break;
    case AppUpdates::Status::available:
        status = AboutTexts::available(m_updates.availableVersion().value_or(QString()));
        break;
    case AppUpdates::Status::failed: status = AboutTexts::checkFailed; break;
    }
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    // The download button needs both a newer version and a download page.
    m_download->setVisible(m_updates.availableVersion().has_value() && m_updates.downloadPage().has_value());
}

// --- AboutPage --------------------------------------------------------------------------------

AboutPage::AboutPage(AboutModel model, Theme &theme, AboutInfo info, AppUpdates *updates, ViewServices services,
                     QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_theme(theme), m_info(std::move(info)),
      m_services(std::move(services)), m_artwork(BrandArtwork::defaultDirectory())
{
    setObjectName(QStringLiteral("Ostrel.aboutPage"));
    // The settings window scrolls its pages.
    QWidget *content = this;
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(24, 16, 24, 24);
    page->setSpacing(14);

    m_brand = new AboutBrand(m_info.displayName, content);
    page->addWidget(m_brand);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    // versionText is computed once; the label does not change later.
    m_version = new QLabel(m_info.versionText(), content);
    m_version->setObjectName(QStringLiteral("Ostrel.about.version"));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(AboutTexts::version, m_version);
    page->addLayout(form);

    // m_download stays null when the configured address is absent or not secure, so downloadLink()
    // can return null.
    if (const std::optional<QUrl> url = m_info.downloadPageUrl()) {
        m_download = new QPushButton(AboutTexts::downloadPage, content);
        m_download->setObjectName(QStringLiteral("Ostrel.about.downloadPage"));
        m_download->setFlat(true);
        m_download->setCursor(Qt::PointingHandCursor);
        m_download->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0;"
                                                 " color: palette(link); text-decoration: underline; }"));
        m_download->setToolTip(url->toString());
        // The lambda keeps its own copy of the URL.
        connect(m_download, &QPushButton::clicked, this, [this, u = *url] { m_services.openUrl(u); });
        page->addWidget(m_download, 0, Qt::AlignLeft);
    }

    auto *folderForm = new QFormLayout;
    m_folder = caption(m_model.dataFolder, content);
    // Overrides caption's placeholder colour: the path is content, not a note.
    m_folder->setForegroundRole(QPalette::WindowText);
    m_folder->setObjectName(QStringLiteral("Ostrel.about.folder"));
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folderForm->addRow(AboutTexts::dataFolder, m_folder);
    page->addLayout(folderForm);

    m_storageError = new QLabel(content);
    m_storageError->setObjectName(QStringLiteral("Ostrel.about.storageError"));
    m_storageError->setWordWrap(true);
    // The red is taken from the current theme here and again on each storage error change in
    // refreshStorage.
    QPalette red = m_storageError->palette();
    red.setColor(QPalette::WindowText, theme.colors().destructive);
    m_storageError->setPalette(red);
    page->addWidget(m_storageError);

    m_copy = new QPushButton(AboutTexts::copyDiagnostics, content);
    m_copy->setObjectName(QStringLiteral("Ostrel.about.copyDiagnostics"));
    ControlStyles::actionButton(m_copy);
    connect(m_copy, &QPushButton::clicked, this, &AboutPage::copyDiagnostics);
    page->addWidget(m_copy, 0, Qt::AlignLeft);
    page->addWidget(caption(AboutTexts::diagnosticsNote, content));

    // Without an updater the section is left out and updateSettings() returns null.
    if (updates) {
        m_updates = new UpdateSettings(*updates, content);
        page->addWidget(m_updates);
    }
    page->addStretch(1);

    connect(&m_model.history, &HistoryStore::storageErrorChanged, this, &AboutPage::refreshStorage);
    connect(&m_theme, &Theme::changed, this, &AboutPage::refreshBrand);
    // The signals only report later changes, so both refreshes run once now.
    refreshStorage();
    refreshBrand();
}

void AboutPage::setArtworkDirectory(const QString &directory)
{
    // Redraws at once with the new folder.
    m_artwork = directory;
    refreshBrand();
}

void AboutPage::refreshBrand() { m_brand->setDark(m_theme.isDark(), m_artwork); }

void AboutPage::refreshStorage()
{
    const std::optional<QString> &error = m_model.history.storageError();
    // An absent error empties and hides the label; a present one shows its text.
    m_storageError->setText(error.value_or(QString()));
    m_storageError->setVisible(error.has_value());
    QPalette red = m_storageError->palette();
    red.setColor(QPalette::WindowText, m_theme.colors().destructive);
    m_storageError->setPalette(red);
}

void AboutPage::copyDiagnostics()
{
    const QString text
        = m_info.diagnosticText(QSysInfo::prettyProductName(), m_model.history.storageError().has_value());
    // Copied as plain text under the diagnostics source name; the feedback message and its success
    // flag both follow the copy's result.
    const bool copied
        = m_model.copying.copy(Clip::fromText(text, AboutTexts::diagnosticsSource), CopyOptions{.plain = true});
    m_model.requests.showFeedback(copied ? AboutTexts::diagnosticsCopied : AboutTexts::diagnosticsNotCopied, copied);
}

} // namespace ostrel
