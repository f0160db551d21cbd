/*
 * Builds the permissions page: the recovery view from the given factory (or a placeholder) on top,
 * then a form with the clipboard's fixed status row and a row showing the last capture failure
 * next to a button that opens the diagnostics log folder. refresh() rewrites both labels from
 * CaptureSession. It runs once at construction, on every captureIssueChanged signal and on each
 * show. A Tick built from the services with refresh() as its callback is started in showEvent and
 * stopped in hideEvent.
 */
#include "app/kit/forms/SettingsForm.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/views/settingspages/PageSupport.h"
#include "app/views/settingspages/SettingsPages.h"
#include "app/views/settingspages/SettingsTexts.h"
#include "core/diagnostics/DiagnosticLog.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

PermissionsPage::PermissionsPage(CaptureSession &capture, SettingsPageServices services,
                                 std::function<QWidget *()> recovery, QWidget *parent)
    : QWidget(parent), m_capture(capture), m_services(std::move(services))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // An empty factory and a factory that returns null both lead to the placeholder; a returned
    // view is reparented to this page, so Qt deletes it with the page.
    QWidget *recoveryView = recovery ? recovery() : nullptr;
    if (recoveryView) {
        recoveryView->setParent(this);
        outer->addWidget(recoveryView);
    } else {
        QWidget *placeholder = placeholderPage(QStringLiteral("権限の回復手順はここに表示されます。"), this);
        // Maximum vertical policy stops the placeholder from growing, so the form added below with
        // stretch 1 takes the spare height.
        placeholder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        outer->addWidget(placeholder);
    }
    auto *form = new SettingsForm(this);
    outer->addWidget(form, 1);
    QVBoxLayout *section = form->addSection();
    auto *row = new QHBoxLayout;
    auto *title = new QLabel(SettingsTexts::clipboard);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    row->addWidget(title);
    row->addStretch(1);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("permissions.clipboardStatus"));
    // The placeholder-text role dims the status, since it is a fixed note rather than a live
    // reading.
    m_status->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_status);
    section->addLayout(row);
    SettingsForm::addCaption(section, SettingsTexts::clipboardCaption);
    // The last capture's failure is a row of its own, not part of the
    // clipboard's: it goes with the diagnostics it is logged in.
    section = form->addSection();
    // Starts empty; refresh() fills it and hides it whenever CaptureSession reports no issue.
    m_captureIssue = SettingsForm::addCaption(section, QString());
    m_captureIssue->setObjectName(QStringLiteral("permissions.captureIssue"));
    m_captureIssue->setForegroundRole(QPalette::WindowText);
    // Selectable, so the user can copy the failure text out of the page.
    m_captureIssue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *open = SettingsForm::addButton(section, SettingsTexts::openDiagnostics);
    open->setObjectName(QStringLiteral("permissions.openDiagnostics"));
    // Disabled when the services cannot open folders; openDiagnostics() checks this again before
    // acting.
    open->setEnabled(m_services.canOpenFolders());
    SettingsForm::addCaption(section, SettingsTexts::permissionsCaption);
    form->finish();

    connect(open, &QPushButton::clicked, this, &PermissionsPage::openDiagnostics);
    connect(&m_capture, &CaptureSession::captureIssueChanged, this, &PermissionsPage::refresh);
    // The first refresh runs once both labels exist, and the Tick is made only after it, so its
    // callback finds every label in place.
    refresh();
    m_tick = std::make_unique<SettingsPageSupport::Tick>(m_services, [this] { refresh(); });
}

// Defaulted here, where PageSupport.h makes Tick a complete type, which the unique_ptr's deleter
// needs.
PermissionsPage::~PermissionsPage() = default;

void PermissionsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    // The refresh before start() brings the labels up to date at once instead of waiting for the
    // first tick.
    m_tick->start();
}

void PermissionsPage::hideEvent(QHideEvent *event)
{
    // Stopped before the base handler, so a hidden page is not refreshed on every tick.
    m_tick->stop();
    QWidget::hideEvent(event);
}

void PermissionsPage::refresh()
{
    // This desktop has no per-application clipboard access setting to read.
    m_status->setText(SettingsTexts::clipboardStatus);
    // captureIssue() is an optional: with no value the label gets an empty text and is hidden,
    // with a value it shows that text.
    const auto &issue = m_capture.captureIssue();
    m_captureIssue->setText(issue.value_or(QString()));
    m_captureIssue->setVisible(issue.has_value());
}

void PermissionsPage::openDiagnostics()
{
    const QString folder = DiagnosticLog::directory();
    // An empty log directory or a missing folder service ends the call with nothing done.
    if (folder.isEmpty() || !m_services.canOpenFolders())
        return;
    // mkpath creates the folder and any missing parents, and returns true if the folder already
    // exists; on failure nothing is opened.
    if (!QDir().mkpath(folder))
        return;
    // Sets owner read, write and execute only, on every call, including for a folder that already
    // existed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_services.openFolder(folder);
}

} // namespace ostrel
