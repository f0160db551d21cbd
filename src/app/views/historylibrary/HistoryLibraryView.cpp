/*
 * Lays out the history library page: a header, a paste notice and a storage notice stacked above a
 * split of the list pane and the preview pane. The page owns a HistoryLibraryState built from the
 * model, and every part reads it. State and preference changes run refresh, which pushes the state
 * into the header, the notices, the group picker, the stacked list content and the preview pane,
 * in that order. Narrower signals get narrower updates: a new selection reveals its row, a new
 * page scrolls to the top, and capture, clipboard and storage changes refresh only the header or
 * the notices.
 */
#include "app/views/historylibrary/HistoryLibraryView.h"

#include "app/kit/symbols/Symbols.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/views/historylibrary/HistoryClipList.h"
#include "app/views/historylibrary/HistoryGroupList.h"
#include "app/views/historylibrary/HistoryGroupPicker.h"
#include "app/views/historylibrary/HistoryLibraryHeader.h"
#include "app/views/historylibrary/HistoryLibraryStyle.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"
#include "app/views/historylibrary/HistoryPreviewPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace ostrel {

// --- Split -------------------------------------------------------------------------------------

HistoryLibrarySplit::HistoryLibrarySplit(QWidget *listPane, QWidget *previewPane, QWidget *parent)
    : QWidget(parent), m_list(listPane), m_preview(previewPane)
{
    // The split places both panes by hand in resizeEvent, so it takes them as its own children
    // instead of using a layout.
    m_list->setParent(this);
    m_preview->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

int HistoryLibrarySplit::listWidth(int width)
{
    // A width of 0 or 1 leaves no room beside the divider, so the list pane gets nothing.
    if (width <= 1)
        return 0;
    // One pixel is kept for the divider and 60% of the rest goes to the list, rounded: at width
    // 501 the list gets lround(300.0) = 300, the divider sits at x 300 and the preview gets 501 −
    // 300 − 1 = 200.
    return int(std::lround((width - 1) * 0.6));
}

void HistoryLibrarySplit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int list = listWidth(width());
    m_list->setGeometry(0, 0, list, height());
    // The max keeps the preview width from going negative when the split is narrower than one
    // pixel.
    m_preview->setGeometry(list + 1, 0, std::max(0, width() - list - 1), height());
}

void HistoryLibrarySplit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor divider = palette().color(QPalette::WindowText);
    divider.setAlphaF(0.12);
    // The divider is drawn at the same x that listWidth gives resizeEvent, so it falls in the gap
    // between the two panes.
    painter.fillRect(QRect(listWidth(width()), 0, 1, height()), divider);
}

// --- Page --------------------------------------------------------------------------------------

HistoryLibraryView::HistoryLibraryView(HistoryLibraryModel model, ViewServices services, HistoryLibrarySeams seams,
                                       QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_services(std::move(services)), m_seams(std::move(seams)),
      m_state(std::make_unique<HistoryLibraryState>(m_model.history, m_model.preferences, m_model.searchIndex))
{
    // m_state is built in the initializer list from references held by m_model, which works
    // because m_model is declared, and so initialized, before m_state.
    setObjectName(QStringLiteral("Ostrel.historyLibrary"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_header = new HistoryLibraryHeader(m_model.capture, m_model.preferences, m_model.editing, m_model.requests,
                                        *m_state, this);
    page->addWidget(m_header);
    // The order of these calls is the order on screen: header, paste notice, storage notice, then
    // the split that takes the remaining height.
    buildPasteNotice(page);
    buildStorageNotice(page);
    // The list pane must exist before the split is made, since the split takes m_listPane; the
    // preview pane is built inline as its second argument.
    buildListPane();
    m_split = new HistoryLibrarySplit(m_listPane, buildPreviewPane(), this);
    page->addWidget(m_split, 1);

    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // With this context Ctrl+F fires only while the keyboard focus is inside this page.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, m_header, &HistoryLibraryHeader::focusSearch);
    // The connections are made before the first refresh, and refresh needs every widget above
    // already built.
    followState();
    refresh();
}

QPalette HistoryLibraryView::secondaryPalette(const QWidget *widget) const
{
    QPalette palette = widget->palette();
    // Only the window text colour changes, to the secondary colour taken from the page's palette;
    // the rest stays the widget's own.
    palette.setColor(QPalette::WindowText, HistoryLibraryStyle::secondary(this));
    return palette;
}

void HistoryLibraryView::buildPasteNotice(QVBoxLayout *page)
{
    m_pasteNotice = new QPushButton(HistoryLibraryTexts::pasteNotice, this);
    m_pasteNotice->setFlat(true);
    m_pasteNotice->setFont(HistoryLibraryStyle::captionFont());
    // Strips the button's frame and padding so it reads as a left-aligned line of text.
    m_pasteNotice->setStyleSheet(QStringLiteral("text-align: left; padding: 0px; border: none;"));
    m_pasteNotice->setCursor(Qt::PointingHandCursor);
    auto *pasteRow = new QHBoxLayout;
    pasteRow->setContentsMargins(24, 0, 24, 12);
    pasteRow->addWidget(m_pasteNotice, 1);
    page->addLayout(pasteRow);
    connect(m_pasteNotice, &QPushButton::clicked, this, [this] {
        // requestPaste is optional; without it a click on the notice does nothing.
        if (m_model.requestPaste)
            m_model.requestPaste();
    });
}

void HistoryLibraryView::buildStorageNotice(QVBoxLayout *page)
{
    m_storageNotice = new QWidget(this);
    auto *storageRow = new QHBoxLayout(m_storageNotice);
    storageRow->setContentsMargins(24, 0, 24, 12);
    m_storageText = new QLabel(m_storageNotice);
    m_storageText->setTextFormat(Qt::PlainText);
    m_storageText->setFont(HistoryLibraryStyle::captionFont());
    m_storageText->setWordWrap(true);
    m_storageText->setPalette(secondaryPalette(m_storageText));
    storageRow->addWidget(m_storageText, 1);
    m_reconnect = new QPushButton(HistoryLibraryTexts::reconnect, m_storageNotice);
    storageRow->addWidget(m_reconnect);
    connect(m_reconnect, &QPushButton::clicked, this, [this] { m_model.history.reconnectStorage(); });
    page->addWidget(m_storageNotice);
}

void HistoryLibraryView::buildListPane()
{
    // Created without a parent; the split adopts it when it is made.
    m_listPane = new QWidget;
    m_listPane->setObjectName(QStringLiteral("Ostrel.libraryList"));
    auto *listColumn = new QVBoxLayout(m_listPane);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_bar = new QWidget(m_listPane);
    auto *barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(16, 8, 16, 8);
    barRow->setSpacing(8);
    m_back = new QToolButton(m_bar);
    m_back->setIcon(Symbols::icon(QStringLiteral("chevron.left"), palette().color(QPalette::WindowText), 14));
    m_back->setToolTip(HistoryLibraryTexts::backToFolders);
    m_back->setAccessibleName(HistoryLibraryTexts::backToFolders);
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, [this] { m_state->leaveGroup(); });
    barRow->addWidget(m_back);
    m_picker = new HistoryGroupPicker(m_bar);
    connect(m_picker, &HistoryGroupPicker::pageChosen, this, [this](qsizetype value) { m_state->setPage(value); });
    barRow->addWidget(m_picker, 1);
    listColumn->addWidget(m_bar);

    // m_content must exist before buildEmptyContent, which parents the empty page to it. The
    // stack's pages are the empty page, the group list and the clip list; refresh picks one by
    // widget, not by index.
    m_content = new QStackedWidget(m_listPane);
    m_content->addWidget(buildEmptyContent());
    m_groupList = new HistoryGroupList(*m_state, m_content);
    connect(m_groupList, &HistoryGroupList::groupOpened, this, &HistoryLibraryView::openedGroup);
    m_content->addWidget(m_groupList);
    m_clipList = new HistoryClipListView(m_model, *m_state, m_seams, m_content);
    m_content->addWidget(m_clipList);
    listColumn->addWidget(m_content, 1);
}

QWidget *HistoryLibraryView::buildEmptyContent()
{
    m_empty = new QWidget(m_content);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(24, 24, 24, 24);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    auto *emptyIcon = new QLabel(m_empty);
    emptyIcon->setPixmap(
        Symbols::icon(QStringLiteral("doc.on.clipboard"), HistoryLibraryStyle::secondary(this), 36).pixmap(36, 36));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setTextFormat(Qt::PlainText);
    QFont emptyFont = HistoryLibraryStyle::titleFont();
    // The same bold title font, but 17 px instead of 20.
    emptyFont.setPixelSize(17);
    m_emptyTitle->setFont(emptyFont);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyTitle);
    m_emptyDescription = new QLabel(m_empty);
    m_emptyDescription->setTextFormat(Qt::PlainText);
    m_emptyDescription->setWordWrap(true);
    m_emptyDescription->setAlignment(Qt::AlignCenter);
    m_emptyDescription->setPalette(secondaryPalette(m_emptyDescription));
    emptyColumn->addWidget(m_emptyDescription);
    emptyColumn->addStretch(1);
    return m_empty;
}

QWidget *HistoryLibraryView::buildPreviewPane()
{
    auto *previewHolder = new QWidget;
    previewHolder->setObjectName(QStringLiteral("Ostrel.libraryPreview"));
    auto *previewColumn = new QVBoxLayout(previewHolder);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    m_previewPane = new HistoryPreviewPane(m_model, *m_state, m_services, m_seams, previewHolder);
    previewColumn->addWidget(m_previewPane);
    return previewHolder;
}

void HistoryLibraryView::followState()
{
    connect(m_state.get(), &HistoryLibraryState::changed, this, &HistoryLibraryView::refresh);
    connect(m_state.get(), &HistoryLibraryState::selectedChanged, this, [this] {
        // Only a present selection scrolls the clip list to its row; clearing the selection does
        // nothing here.
        if (const std::optional<QUuid> &id = m_state->selected())
            m_clipList->reveal(*id);
    });
    connect(m_state.get(), &HistoryLibraryState::pageChanged, this, [this] {
        // Scrolling is skipped when the clip list has no model or no rows.
        if (m_clipList->model() && m_clipList->model()->rowCount() > 0)
            m_clipList->scrollToTop();
    });
    // Preference changes can alter the content font and the group size, so after refresh the clip
    // list's rows are laid out again.
    connect(&m_model.preferences, &PreferenceState::changed, this, [this] {
        refresh();
        m_clipList->doItemsLayout();
    });
    // Without followPasteAvailable the paste notice updates only when something else calls
    // refreshNotices.
    if (m_model.followPasteAvailable)
        m_model.followPasteAvailable(this, [this] { refreshNotices(); });
    // The capture's busy state affects only the header here, so only the header is refreshed.
    connect(&m_model.capture, &CaptureSession::busyChanged, m_header, &HistoryLibraryHeader::refresh);
    connect(&m_model.watch, &ClipboardWatch::clipboardIssueChanged, this, &HistoryLibraryView::refreshNotices);
    connect(&m_model.history, &HistoryStore::storageErrorChanged, this, &HistoryLibraryView::refreshNotices);
    connect(&m_model.history, &HistoryStore::storageConnectingChanged, this, &HistoryLibraryView::refreshNotices);
}

HistoryLibraryView::~HistoryLibraryView()
{
    // The widgets use the state and the seams: they go first.
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Member destructors run before the QWidget base destructor would delete the children, so
    // without this the children would still exist after m_state and m_seams are gone.
    qDeleteAll(children);
}

void HistoryLibraryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The selection is reconciled once, on the first show; later shows leave it as it is.
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_state->reconcileSelection();
    }
}

void HistoryLibraryView::refreshNotices()
{
    // Shown only when pasteAvailable is set and reports false; when it is absent, pasting counts
    // as available.
    m_pasteNotice->setVisible(m_model.pasteAvailable && !m_model.pasteAvailable());
    const std::optional<QString> &issue = m_model.watch.clipboardIssue();
    const std::optional<QString> &error = m_model.history.storageError();
    m_storageNotice->setVisible(issue || error);
    // Either a clipboard issue or a storage error shows the notice; when both exist, the clipboard
    // issue's text is the one shown.
    m_storageText->setText(issue ? *issue : error.value_or(QString()));
    // Reconnecting applies only to a storage error, and the button is disabled while a
    // reconnection is in progress.
    m_reconnect->setVisible(error.has_value());
    m_reconnect->setEnabled(!m_model.history.storageConnecting());
}

// After a group is opened, the keyboard focus moves to the clip list.
void HistoryLibraryView::openedGroup() { m_clipList->setFocus(Qt::OtherFocusReason); }

void HistoryLibraryView::refresh()
{
    m_header->refresh();
    refreshNotices();
    // Recorded before switching pages, because hiding the focused list would move the focus away.
    const bool listHadFocus = m_clipList->hasFocus() || m_groupList->hasFocus();
    const qsizetype count = m_state->items().size();
    const bool groups = m_state->showsGroups();
    m_bar->setVisible(!groups);
    // The back button is hidden while a search query is set.
    m_back->setVisible(m_state->query().isEmpty());
    m_picker->setValues(count, m_state->groupSize(), m_state->page());

    QWidget *shown = nullptr;
    // An empty result picks its title by the query and its description by the "ocr" shortcut: when
    // that binding exists with a non-empty display text, that text replaces %1; otherwise the text
    // without a capture key is used.
    if (count == 0) {
        m_emptyTitle->setText(m_state->query().isEmpty() ? HistoryLibraryTexts::noHistory
                                                         : HistoryLibraryTexts::notFound);
        const auto &shortcuts = m_model.preferences.value().shortcuts;
        const auto binding = shortcuts.constFind(QStringLiteral("ocr"));
        m_emptyDescription->setText(binding != shortcuts.constEnd() && !binding->display.isEmpty()
                                        ? HistoryLibraryTexts::emptyDescription.arg(binding->display)
                                        : HistoryLibraryTexts::emptyDescriptionWithoutCapture);
        // The clip list is refreshed in all three cases, even when the empty page or the group
        // list is the one shown.
        m_clipList->refresh();
        shown = m_empty;
    } else if (groups) {
        m_groupList->refresh();
        m_clipList->refresh();
        shown = m_groupList;
    } else {
        m_clipList->refresh();
        shown = m_clipList;
    }
    m_content->setCurrentWidget(shown);
    // The focus follows the list only if it was in the list before, and never moves onto the empty
    // page.
    if (listHadFocus && !shown->hasFocus() && shown != m_empty)
        shown->setFocus(Qt::OtherFocusReason);
    // The preview pane refreshes last, after the list has taken in the state.
    m_previewPane->refresh();
}

} // namespace ostrel
