#include "app/views/historylibrary/HistoryLibraryView.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/model/permissions/PermissionController.h"
#include "app/views/historylibrary/HistoryClipList.h"
#include "app/views/historylibrary/HistoryGroupList.h"
#include "app/views/historylibrary/HistoryGroupPicker.h"
#include "app/views/historylibrary/HistoryLibraryHeader.h"
#include "app/views/historylibrary/HistoryLibraryStyle.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"
#include "app/views/historylibrary/HistoryPreviewPane.h"
#include "app/views/historylibrary/HistorySymbols.h"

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
    : QWidget(parent), list_(listPane), preview_(previewPane)
{
    list_->setParent(this);
    preview_->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

int HistoryLibrarySplit::listWidth(int width)
{
    if (width <= 1)
        return 0;
    return int(std::lround((width - 1) * 0.6));
}

void HistoryLibrarySplit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int list = listWidth(width());
    list_->setGeometry(0, 0, list, height());
    preview_->setGeometry(list + 1, 0, std::max(0, width() - list - 1), height());
}

void HistoryLibrarySplit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor divider = palette().color(QPalette::WindowText);
    divider.setAlphaF(0.12);
    painter.fillRect(QRect(listWidth(width()), 0, 1, height()), divider);
}

// --- Page --------------------------------------------------------------------------------------

HistoryLibraryView::HistoryLibraryView(AppModel &model, HistoryLibrarySeams seams, QWidget *parent)
    : QWidget(parent), model_(model), seams_(std::move(seams)), state_(std::make_unique<HistoryLibraryState>(model))
{
    setObjectName(QStringLiteral("Ostrel.historyLibrary"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    const QColor secondary = HistoryLibraryStyle::secondary(this);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    header_ = new HistoryLibraryHeader(model_, *state_, this);
    page->addWidget(header_);

    // Paste notice.
    pasteNotice_ = new QPushButton(HistoryLibraryTexts::pasteNotice, this);
    pasteNotice_->setFlat(true);
    pasteNotice_->setFont(HistoryLibraryStyle::captionFont());
    pasteNotice_->setStyleSheet(QStringLiteral("text-align: left; padding: 0px; border: none;"));
    pasteNotice_->setCursor(Qt::PointingHandCursor);
    auto *pasteRow = new QHBoxLayout;
    pasteRow->setContentsMargins(24, 0, 24, 12);
    pasteRow->addWidget(pasteNotice_, 1);
    page->addLayout(pasteRow);
    connect(pasteNotice_, &QPushButton::clicked, this, [this] {
        if (model_.isSelfCheck())
            return;
        model_.permissions().requestPaste();
        model_.setPasteAvailable(model_.permissions().pasteGranted());
    });

    // Storage notice.
    storageNotice_ = new QWidget(this);
    auto *storageRow = new QHBoxLayout(storageNotice_);
    storageRow->setContentsMargins(24, 0, 24, 12);
    storageText_ = new QLabel(storageNotice_);
    storageText_->setTextFormat(Qt::PlainText);
    storageText_->setFont(HistoryLibraryStyle::captionFont());
    storageText_->setWordWrap(true);
    QPalette secondaryPalette = storageText_->palette();
    secondaryPalette.setColor(QPalette::WindowText, secondary);
    storageText_->setPalette(secondaryPalette);
    storageRow->addWidget(storageText_, 1);
    reconnect_ = new QPushButton(HistoryLibraryTexts::reconnect, storageNotice_);
    storageRow->addWidget(reconnect_);
    connect(reconnect_, &QPushButton::clicked, this, [this] { model_.history().reconnectStorage(); });
    page->addWidget(storageNotice_);

    // List pane.
    listPane_ = new QWidget;
    listPane_->setObjectName(QStringLiteral("Ostrel.libraryList"));
    auto *listColumn = new QVBoxLayout(listPane_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    bar_ = new QWidget(listPane_);
    auto *barRow = new QHBoxLayout(bar_);
    barRow->setContentsMargins(16, 8, 16, 8);
    barRow->setSpacing(8);
    back_ = new QToolButton(bar_);
    back_->setIcon(HistorySymbols::icon(QStringLiteral("chevron.left"), palette().color(QPalette::WindowText), 14));
    back_->setToolTip(HistoryLibraryTexts::backToFolders);
    back_->setAccessibleName(HistoryLibraryTexts::backToFolders);
    back_->setAutoRaise(true);
    connect(back_, &QToolButton::clicked, this, [this] { state_->leaveGroup(); });
    barRow->addWidget(back_);
    picker_ = new HistoryGroupPicker(bar_);
    connect(picker_, &HistoryGroupPicker::pageChosen, this, [this](qsizetype value) { state_->setPage(value); });
    barRow->addWidget(picker_, 1);
    listColumn->addWidget(bar_);

    content_ = new QStackedWidget(listPane_);
    empty_ = new QWidget(content_);
    auto *emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(24, 24, 24, 24);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    auto *emptyIcon = new QLabel(empty_);
    emptyIcon->setPixmap(HistorySymbols::icon(QStringLiteral("doc.on.clipboard"), secondary, 36).pixmap(36, 36));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    emptyTitle_ = new QLabel(empty_);
    emptyTitle_->setTextFormat(Qt::PlainText);
    QFont emptyFont = HistoryLibraryStyle::titleFont();
    emptyFont.setPixelSize(17);
    emptyTitle_->setFont(emptyFont);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyTitle_);
    emptyDescription_ = new QLabel(empty_);
    emptyDescription_->setTextFormat(Qt::PlainText);
    emptyDescription_->setWordWrap(true);
    emptyDescription_->setAlignment(Qt::AlignCenter);
    emptyDescription_->setPalette(secondaryPalette);
    emptyColumn->addWidget(emptyDescription_);
    emptyColumn->addStretch(1);
    content_->addWidget(empty_);
    groupList_ = new HistoryGroupList(*state_, content_);
    connect(groupList_, &HistoryGroupList::groupOpened, this, &HistoryLibraryView::openedGroup);
    content_->addWidget(groupList_);
    clipList_ = new HistoryClipListView(model_, *state_, seams_, content_);
    content_->addWidget(clipList_);
    listColumn->addWidget(content_, 1);

    // Preview pane.
    auto *previewHolder = new QWidget;
    previewHolder->setObjectName(QStringLiteral("Ostrel.libraryPreview"));
    auto *previewColumn = new QVBoxLayout(previewHolder);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewPane_ = new HistoryPreviewPane(model_, *state_, seams_, previewHolder);
    previewColumn->addWidget(previewPane_);

    split_ = new HistoryLibrarySplit(listPane_, previewHolder, this);
    page->addWidget(split_, 1);

    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, header_, &HistoryLibraryHeader::focusSearch);

    // What the page follows.
    connect(state_.get(), &HistoryLibraryState::changed, this, &HistoryLibraryView::refresh);
    connect(state_.get(), &HistoryLibraryState::selectedChanged, this, [this] {
        if (const std::optional<QUuid> &id = state_->selected()) {
            const int row = clipList_->rows()->rowOf(*id);
            if (row >= 0)
                clipList_->scrollTo(clipList_->rows()->index(row), QAbstractItemView::EnsureVisible);
        }
    });
    connect(state_.get(), &HistoryLibraryState::pageChanged, this, [this] {
        if (clipList_->rows()->rowCount() > 0)
            clipList_->scrollToTop();
    });
    connect(&model_, &AppModel::preferencesChanged, this, [this] {
        refresh();
        clipList_->doItemsLayout();
    });
    connect(&model_, &AppModel::pasteAvailableChanged, this, &HistoryLibraryView::refreshNotices);
    connect(&model_.capture(), &CaptureSession::busyChanged, header_, &HistoryLibraryHeader::refresh);
    connect(&model_.watch(), &ClipboardWatch::clipboardIssueChanged, this, &HistoryLibraryView::refreshNotices);
    connect(&model_.history(), &HistoryStore::storageErrorChanged, this, &HistoryLibraryView::refreshNotices);
    connect(&model_.history(), &HistoryStore::storageConnectingChanged, this, &HistoryLibraryView::refreshNotices);
    refresh();
}

HistoryLibraryView::~HistoryLibraryView()
{
    // The widgets use the state and the seams: they go first.
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

void HistoryLibraryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        state_->reconcileSelection();
    }
}

void HistoryLibraryView::refreshNotices()
{
    pasteNotice_->setVisible(!model_.pasteAvailable());
    const std::optional<QString> &issue = model_.watch().clipboardIssue();
    const std::optional<QString> &error = model_.history().storageError();
    storageNotice_->setVisible(issue || error);
    storageText_->setText(issue ? *issue : error.value_or(QString()));
    reconnect_->setVisible(error.has_value());
    reconnect_->setEnabled(!model_.history().storageConnecting());
}

void HistoryLibraryView::openedGroup() { clipList_->setFocus(Qt::OtherFocusReason); }

void HistoryLibraryView::refresh()
{
    header_->refresh();
    refreshNotices();
    const bool listHadFocus = clipList_->hasFocus() || groupList_->hasFocus();
    const qsizetype count = state_->items().size();
    const bool groups = state_->showsGroups();
    bar_->setVisible(!groups);
    back_->setVisible(state_->query().isEmpty());
    picker_->setValues(count, state_->groupSize(), state_->page());

    QWidget *shown = nullptr;
    if (count == 0) {
        emptyTitle_->setText(state_->query().isEmpty() ? HistoryLibraryTexts::noHistory
                                                       : HistoryLibraryTexts::notFound);
        const auto binding = model_.preferences().shortcuts.constFind(QStringLiteral("ocr"));
        emptyDescription_->setText(binding != model_.preferences().shortcuts.constEnd() && !binding->display.isEmpty()
                                       ? HistoryLibraryTexts::emptyDescription.arg(binding->display)
                                       : HistoryLibraryTexts::emptyDescriptionWithoutCapture);
        clipList_->refresh();
        shown = empty_;
    } else if (groups) {
        groupList_->refresh();
        clipList_->refresh();
        shown = groupList_;
    } else {
        clipList_->refresh();
        shown = clipList_;
    }
    content_->setCurrentWidget(shown);
    if (listHadFocus && !shown->hasFocus() && shown != empty_)
        shown->setFocus(Qt::OtherFocusReason);
    previewPane_->refresh();
}

} // namespace ostrel
