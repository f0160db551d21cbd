/*
 * Builds the header of the history library page: a title row with the capture and clear buttons,
 * and a filter row with the item count, the search field and the kind menu. Button clicks go to
 * ShellRequests and ClipEditing. Edits of the search field and the kind menu write into
 * HistoryLibraryState. refresh() reads back the enabled states from the capture session, the
 * preferences and the editing model, and reads the count, query and kind from the state. It writes
 * a widget only when its value differs. The title row lets a FirstFitBox choose between a
 * single-row layout and a two-row layout.
 */
#include "app/views/historylibrary/HistoryLibraryHeader.h"

#include "app/kit/symbols/Symbols.h"
#include "app/kit/theme/ControlStyles.h"
#include "app/kit/theme/ThemedIcon.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/views/historylibrary/FirstFitBox.h"
#include "app/views/historylibrary/HistoryLibraryStyle.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// A button whose symbol is drawn in its text colour (red when destructive),
// redrawn when the theme changes.
QPushButton *actionButton(const QString &text, const QString &symbol, bool destructive, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    ThemedIcon::follow(button, [button, symbol, destructive] {
        // Destructive buttons use a fixed red; the others use the palette's button text colour,
        // which is read again each time the icon is rebuilt.
        const QColor red(0xD7, 0x37, 0x2F);
        return Symbols::icon(symbol, destructive ? red : button->palette().color(QPalette::ButtonText), 16);
    });
    ControlStyles::actionButton(button, destructive);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

HistoryLibraryHeader::HistoryLibraryHeader(CaptureSession &capture, const PreferenceState &preferences,
                                           ClipEditing &editing, ShellRequests requests, HistoryLibraryState &state,
                                           QWidget *parent)
    : QWidget(parent), m_capture(capture), m_preferences(preferences), m_editing(editing),
      m_requests(std::move(requests)), m_state(state), m_titleRow(new FirstFitBox(this)),
      m_title(new QLabel(m_titleRow)), m_count(new QLabel(this)), m_search(new QLineEdit(this)),
      m_kind(new QComboBox(this))
{
    // Parented to the title row because both of its arrangements lay these buttons out inside it.
    m_captureText = actionButton(HistoryLibraryTexts::captureText, QStringLiteral("viewfinder"), false, m_titleRow);
    m_captureQR = actionButton(HistoryLibraryTexts::captureQR, QStringLiteral("qrcode.viewfinder"), false, m_titleRow);
    m_clear = actionButton(HistoryLibraryTexts::clearHistory, QStringLiteral("trash"), true, m_titleRow);
    m_clear->setObjectName(QStringLiteral("Ostrel.clearHistory"));
    // The flag tells requestCapture which capture to start: false for text, true for QR.
    connect(m_captureText, &QPushButton::clicked, this, [this] { m_requests.requestCapture(false); });
    connect(m_captureQR, &QPushButton::clicked, this, [this] { m_requests.requestCapture(true); });
    // Clearing goes through confirmClearHistory; the header deletes nothing itself.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_editing.confirmClearHistory(); });

    m_title->setText(HistoryLibraryTexts::title);
    m_title->setFont(HistoryLibraryStyle::titleFont());
    m_title->setTextFormat(Qt::PlainText);
    m_title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Title row: wide, or the title and the clear button above the capture buttons.
    m_titleRow->setArrangements({
        FirstFitBox::Arrangement{[this] {
                                     // Width the single row needs: the size hints plus the 12 px
                                     // layout spacing and the extra 8 px spacings; with title 120,
                                     // buttons 110, 100 and 90 this gives
                                     // 120+12+8+110+12+100+12+8+90 = 472.
                                     return m_title->sizeHint().width() + 12 + 8 + m_captureText->sizeHint().width()
                                         + 12 + m_captureQR->sizeHint().width() + 12 + 8 + m_clear->sizeHint().width();
                                 },
                                 [this] {
                                     auto *row = new QHBoxLayout;
                                     row->setContentsMargins(0, 0, 0, 0);
                                     row->setSpacing(12);
                                     row->addWidget(m_title);
                                     row->addStretch(1);
                                     row->addSpacing(8);
                                     row->addWidget(m_captureText);
                                     row->addWidget(m_captureQR);
                                     row->addStretch(1);
                                     row->addSpacing(8);
                                     row->addWidget(m_clear);
                                     return row;
                                 }},
        FirstFitBox::Arrangement{[] { return 0; },
                                 [this] {
                                     auto *rows = new QVBoxLayout;
                                     rows->setContentsMargins(0, 0, 0, 0);
                                     rows->setSpacing(8);
                                     auto *first = new QHBoxLayout;
                                     first->addWidget(m_title);
                                     first->addStretch(1);
                                     first->addWidget(m_clear);
                                     auto *second = new QHBoxLayout;
                                     second->addWidget(m_captureText);
                                     second->addWidget(m_captureQR);
                                     second->addStretch(1);
                                     rows->addLayout(first);
                                     rows->addLayout(second);
                                     return rows;
                                 }},
    });
    column->addWidget(m_titleRow);

    // Filter row.
    auto *filter = new QHBoxLayout;
    filter->setSpacing(18);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setMinimumWidth(44);
    // The count uses a monospace style hint, and its families are narrowed to the current family.
    QFont digits = m_count->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamilies({digits.family()});
    m_count->setFont(digits);
    QPalette secondaryPalette = m_count->palette();
    secondaryPalette.setColor(QPalette::WindowText, HistoryLibraryStyle::secondary(this));
    m_count->setPalette(secondaryPalette);
    filter->addWidget(m_count);

    m_search->setObjectName(QStringLiteral("Ostrel.historySearch"));
    m_search->setPlaceholderText(HistoryLibraryTexts::searchPlaceholder);
    m_search->setClearButtonEnabled(false);
    m_search->addAction(Symbols::icon(QStringLiteral("magnifyingglass"), HistoryLibraryStyle::secondary(this), 14),
                        QLineEdit::LeadingPosition);
    ControlStyles::fieldSurface(m_search);
    // Each keystroke sets the query in the state.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &value) { m_state.setQuery(value); });
    filter->addWidget(m_search, 1);

    m_kind->setAccessibleName(HistoryLibraryTexts::kindMenu);
    m_kind->setFixedWidth(100);
    // The first entry carries HistoryLibraryState::allKinds as data, and the others the raw value
    // of each ClipKind; that data string is what setKind receives and what refresh() looks up with
    // findData.
    m_kind->addItem(HistoryLibraryTexts::allKinds, HistoryLibraryState::allKinds);
    for (ClipKind value : ClipKinds::allCases)
        m_kind->addItem(ClipKinds::label(value), ClipKinds::rawValue(value));
    ControlStyles::menuSurface(m_kind);
    // The state takes the kind from the item data, not from the visible label.
    connect(m_kind, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_state.setKind(m_kind->itemData(index).toString()); });
    filter->addWidget(m_kind);
    column->addLayout(filter);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    refresh();
}

void HistoryLibraryHeader::refresh()
{
    // Each capture button needs its feature on in the preferences and no capture in progress.
    const bool busy = m_capture.busy();
    m_captureText->setEnabled(m_preferences.value().ocrEnabled && !busy);
    m_captureQR->setEnabled(m_preferences.value().qrEnabled && !busy);
    // Clear is available only while the history has clips.
    m_clear->setEnabled(m_editing.historyCount() > 0);
    m_count->setText(QString::number(m_state.items().size()) + HistoryLibraryTexts::countSuffix);
    // Written only on a difference, because setText emits textChanged, which would call setQuery
    // again and reset the cursor.
    if (m_search->text() != m_state.query())
        m_search->setText(m_state.query());
    const int kindIndex = m_kind->findData(m_state.kind());
    // An unknown kind (findData returns -1) leaves the menu as it is; an equal index is skipped so
    // currentIndexChanged does not call setKind again.
    if (kindIndex >= 0 && kindIndex != m_kind->currentIndex())
        m_kind->setCurrentIndex(kindIndex);
}

// Gives the search field the focus with the shortcut reason.
void HistoryLibraryHeader::focusSearch() { m_search->setFocus(Qt::ShortcutFocusReason); }

} // namespace ostrel
