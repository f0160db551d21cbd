/*
 * Builds the permissions page's recovery blocks as four group boxes (saved history, screen
 * capture, automatic paste, and a re-check with relaunch) and keeps their texts, visibility and
 * enabled states in step with the history store and the permission controller. The constructor
 * creates every widget once and wires each button straight to a model or controller call. It then
 * connects the relevant change signals of HistoryStore and PermissionController to refreshView,
 * which recomputes everything shown from those two objects alone. showEvent and the application
 * becoming active also ask the controller to re-read the permissions; showEvent redraws at once as
 * well.
 */
#include "app/views/permissions/PermissionRecoveryView.h"

#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/permissions/PermissionController.h"
#include "app/views/permissions/PermissionTexts.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

namespace T = PermissionPageTexts;

namespace {

// The three looks text() can give: body keeps the label's font, callout uses 95% of its size, and
// caption uses 85% in the placeholder colour.
enum class Style { body, callout, caption };

// Makes a word-wrapped plain-text label, so any markup in the value shows literally, in the given
// look; selectable lets the mouse select the text, as used for the unopened notice and the error
// text.
QLabel *text(const QString &value, Style style, QWidget *parent, bool selectable = false)
{
    auto *label = new QLabel(value, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // A font set in pixels reports a point size of -1, so 10 points is the base then; e.g. a
    // 12-point font gives 11.4 for callout and 10.2 for caption.
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    switch (style) {
    case Style::body: break;
    case Style::callout: font.setPointSizeF(size * 0.95); break;
    case Style::caption: font.setPointSizeF(size * 0.85); break;
    }
    label->setFont(font);
    if (style == Style::caption) {
        QPalette palette = label->palette();
        // Captions take the placeholder colour from the label's own palette, and only that label's
        // palette changes.
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
    }
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A titled group box with a vertical layout already installed; callers reach that layout through
// box->layout() and cast it back to QVBoxLayout.
QGroupBox *section(const QString &header, QWidget *parent)
{
    auto *box = new QGroupBox(header, parent);
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(8);
    return box;
}

// "label   value" on one line.
QLabel *labelledValue(const QString &label, QBoxLayout *into, QWidget *parent)
{
    // The stretch pushes the value label to the right edge; the returned value label starts empty
    // and refreshView fills it.
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(label, parent));
    row->addStretch(1);
    auto *value = new QLabel(parent);
    row->addWidget(value);
    into->addLayout(row);
    return value;
}

} // namespace

// m_permissions binds to the controller inside m_model, which works because m_model is declared
// first and so is initialised before it.
PermissionRecoveryView::PermissionRecoveryView(PermissionRecoveryModel model, QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_permissions(m_model.permissions)
{
    setObjectName(QStringLiteral("Ostrel.permissionRecovery"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(14);

    // The saved history.
    QGroupBox *storage = section(T::storageHeader, this);
    // section() installed a QVBoxLayout, so this static_cast holds; each of the four blocks
    // repeats the pattern.
    auto *storageLayout = static_cast<QVBoxLayout *>(storage->layout());
    auto *statusRow = new QHBoxLayout;
    m_storageStatus = new QLabel(storage);
    m_storageStatus->setObjectName(QStringLiteral("Ostrel.permissions.storageStatus"));
    statusRow->addWidget(m_storageStatus);
    statusRow->addStretch(1);
    // The counts stay on one line beside the status, and refreshView sets their text only while
    // the store reports no error.
    m_storageCounts = text(QString(), Style::caption, storage);
    m_storageCounts->setObjectName(QStringLiteral("Ostrel.permissions.storageCounts"));
    m_storageCounts->setWordWrap(false);
    statusRow->addWidget(m_storageCounts);
    storageLayout->addLayout(statusRow);
    m_unopened = text(QString(), Style::callout, storage, true);
    m_unopened->setObjectName(QStringLiteral("Ostrel.permissions.unopenedRecords"));
    storageLayout->addWidget(m_unopened);

    // Shown only while the store is connecting.
    m_waiting = new QWidget(storage);
    auto *waitingLayout = new QVBoxLayout(m_waiting);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    auto *waitingRow = new QHBoxLayout;
    auto *busy = new QProgressBar(m_waiting);
    // A range of 0..0 turns the progress bar into an indeterminate busy indicator.
    busy->setRange(0, 0);
    busy->setMaximumWidth(80);
    waitingRow->addWidget(busy);
    waitingRow->addWidget(new QLabel(T::waiting, m_waiting), 1);
    waitingLayout->addLayout(waitingRow);
    waitingLayout->addWidget(text(T::waitingHint, Style::callout, m_waiting));
    storageLayout->addWidget(m_waiting);

    // Shown only when the store reports an error and no connection attempt is under way; its
    // button asks the history store to reconnect the storage.
    m_error = new QWidget(storage);
    auto *errorLayout = new QVBoxLayout(m_error);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    m_errorText = text(QString(), Style::callout, m_error, true);
    m_errorText->setObjectName(QStringLiteral("Ostrel.permissions.storageError"));
    errorLayout->addWidget(m_errorText);
    auto *reconnect = new QPushButton(T::reconnect, m_error);
    reconnect->setObjectName(QStringLiteral("Ostrel.permissions.reconnect"));
    connect(reconnect, &QPushButton::clicked, this, [this] { m_model.history.reconnectStorage(); });
    auto *reconnectRow = new QHBoxLayout;
    reconnectRow->addWidget(reconnect);
    reconnectRow->addStretch(1);
    errorLayout->addLayout(reconnectRow);
    errorLayout->addWidget(text(T::reconnectHint, Style::caption, m_error));
    storageLayout->addWidget(m_error);

    // Shown only after the store reports a reconnect, and only while it is neither connecting nor
    // in error.
    m_restored = text(T::restored, Style::callout, storage);
    storageLayout->addWidget(m_restored);
    layout->addWidget(storage);

    // Screen capture.
    QGroupBox *screen = section(T::screenHeader, this);
    auto *screenLayout = static_cast<QVBoxLayout *>(screen->layout());
    m_screenValue = labelledValue(T::screenLabel, screenLayout, screen);
    m_screenValue->setObjectName(QStringLiteral("Ostrel.permissions.screenState"));
    screenLayout->addWidget(text(T::screenHint, Style::callout, screen));
    auto *screenRow = new QHBoxLayout;
    // Starts without text; refreshView labels it by whether screen capture is granted. A click
    // asks the controller to request screen access.
    m_screenButton = new QPushButton(screen);
    m_screenButton->setObjectName(QStringLiteral("Ostrel.permissions.screenButton"));
    connect(m_screenButton, &QPushButton::clicked, this, [this] { m_permissions.requestScreen(); });
    screenRow->addWidget(m_screenButton);
    // A small busy indicator that is visible only while the controller is checking the screen; the
    // button is disabled during that time.
    m_screenProgress = new QProgressBar(screen);
    m_screenProgress->setRange(0, 0);
    m_screenProgress->setMaximumWidth(60);
    m_screenProgress->setMaximumHeight(10);
    screenRow->addWidget(m_screenProgress);
    screenRow->addStretch(1);
    screenLayout->addLayout(screenRow);
    m_screenMessage = text(QString(), Style::caption, screen);
    m_screenMessage->setObjectName(QStringLiteral("Ostrel.permissions.screenMessage"));
    screenLayout->addWidget(m_screenMessage);
    layout->addWidget(screen);

    // The automatic paste.
    QGroupBox *paste = section(T::pasteHeader, this);
    auto *pasteLayout = static_cast<QVBoxLayout *>(paste->layout());
    m_pasteValue = labelledValue(T::pasteLabel, pasteLayout, paste);
    m_pasteValue->setObjectName(QStringLiteral("Ostrel.permissions.pasteState"));
    pasteLayout->addWidget(text(T::pasteHint, Style::callout, paste));
    m_pasteButton = new QPushButton(T::recheckPaste, paste);
    m_pasteButton->setObjectName(QStringLiteral("Ostrel.permissions.pasteButton"));
    // Without a setPasteAvailable callback (the self-check mode) a click does nothing; otherwise
    // it asks for the paste right again and hands the resulting granted state to the callback.
    connect(m_pasteButton, &QPushButton::clicked, this, [this] {
        if (!m_model.setPasteAvailable)
            return;
        m_permissions.requestPaste();
        m_model.setPasteAvailable(m_permissions.pasteGranted());
    });
    auto *pasteRow = new QHBoxLayout;
    pasteRow->addWidget(m_pasteButton);
    pasteRow->addStretch(1);
    pasteLayout->addLayout(pasteRow);
    layout->addWidget(paste);

    // After changing a permission.
    QGroupBox *after = section(T::afterHeader, this);
    auto *afterLayout = static_cast<QVBoxLayout *>(after->layout());
    auto *afterRow = new QHBoxLayout;
    auto *recheck = new QPushButton(T::recheck, after);
    recheck->setObjectName(QStringLiteral("Ostrel.permissions.recheck"));
    // Re-reads every permission, and when screen capture is granted it also verifies it, which can
    // move the shown state from readable to usable.
    connect(recheck, &QPushButton::clicked, this, [this] {
        m_permissions.refresh(true);
        if (m_permissions.screenGranted())
            m_permissions.verifyScreen();
    });
    afterRow->addWidget(recheck);
    // Disabled while the store is connecting; refreshView sets this state.
    m_restartButton = new QPushButton(T::restart, after);
    m_restartButton->setObjectName(QStringLiteral("Ostrel.permissions.restart"));
    connect(m_restartButton, &QPushButton::clicked, this, [this] { m_model.requests.requestRestart(); });
    afterRow->addWidget(m_restartButton);
    afterRow->addStretch(1);
    afterLayout->addLayout(afterRow);
    afterLayout->addWidget(text(T::restartHint, Style::caption, after));
    layout->addWidget(after);
    layout->addStretch(1);

    // Each listed change of the store or the controller redraws the whole page. refreshView has no
    // partial paths, so the order in which these signals arrive does not matter.
    const auto update = [this] { refreshView(); };
    HistoryStore *history = &m_model.history;
    connect(history, &HistoryStore::storageErrorChanged, this, update);
    connect(history, &HistoryStore::storageConnectingChanged, this, update);
    connect(history, &HistoryStore::storageReconnectedChanged, this, update);
    connect(history, &HistoryStore::clipsChanged, this, update);
    connect(history, &HistoryStore::unopenedRecordsChanged, this, update);
    connect(&m_permissions, &PermissionController::pasteGrantedChanged, this, update);
    connect(&m_permissions, &PermissionController::screenGrantedChanged, this, update);
    connect(&m_permissions, &PermissionController::checkingScreenChanged, this, update);
    connect(&m_permissions, &PermissionController::screenVerifiedChanged, this, update);
    connect(&m_permissions, &PermissionController::screenMessageChanged, this, update);
    // Back from granting something elsewhere: read the state again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            m_permissions.refresh(true);
    });
    // Draws the initial state before the first show.
    refreshView();
}

// The base handler runs first. The permissions are then re-read and the page redrawn, so the page
// is current each time it appears, even if no change signal came while it was hidden.
void PermissionRecoveryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_permissions.refresh(true);
    refreshView();
}

// Derives every visible state from the store and the controller. With a storage error, the status
// shows the keyring notice, the counts and the unopened notice are hidden, and the error box shows
// the message.
void PermissionRecoveryView::refreshView()
{
    const HistoryStore &history = m_model.history;
    const std::optional<QString> &error = history.storageError();
    m_storageStatus->setText(error ? QStringLiteral("🔒 ") + T::keyringNeeded : QStringLiteral("✓ ") + T::connected);
    m_storageCounts->setVisible(!error);
    if (!error)
        m_storageCounts->setText(T::counts(m_model.editing.historyCount(), m_model.editing.templates().size()));
    const std::optional<QString> unopened = error ? std::nullopt : history.unopenedNotice();
    m_unopened->setVisible(unopened.has_value());
    m_unopened->setText(unopened.value_or(QString()));
    const bool connecting = history.storageConnecting();
    m_waiting->setVisible(connecting);
    // Connecting wins over the error: during a reconnect the waiting box replaces the error box,
    // even while the old error is still set.
    m_error->setVisible(!connecting && error);
    if (error)
        m_errorText->setText(*error);
    m_restored->setVisible(!connecting && !error && history.storageReconnected());

    // Three levels: verified gives usable, granted but unverified gives readable, and anything
    // else gives unreadable.
    m_screenValue->setText(m_permissions.screenVerified()      ? T::usable
                               : m_permissions.screenGranted() ? T::screenReadable
                                                               : T::screenUnreadable);
    // The button offers a check when capture is granted and a recheck otherwise, and it is
    // disabled while a check runs.
    m_screenButton->setText(m_permissions.screenGranted() ? T::checkScreen : T::recheckScreen);
    m_screenButton->setEnabled(!m_permissions.checkingScreen());
    m_screenProgress->setVisible(m_permissions.checkingScreen());
    m_screenMessage->setVisible(m_permissions.screenMessage().has_value());
    m_screenMessage->setText(m_permissions.screenMessageText());

    m_pasteValue->setText(m_permissions.pasteGranted() ? T::pastePresent : T::pasteMissing);
    // The XTEST re-check button shows only while paste is missing.
    m_pasteButton->setVisible(!m_permissions.pasteGranted());
    m_restartButton->setEnabled(!connecting);
}

} // namespace ostrel
