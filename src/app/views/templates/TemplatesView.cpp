/*
 * Builds the template page: a toolbar, a search field and a stack showing either the row list or
 * an empty state. The page has three modes, chosen by two pieces of state, the open folder and the
 * query. refresh rebuilds the rows from the model for the current mode, and clip or preference
 * changes call it, deferred while the page is hidden. Row clicks open a folder or an edit sheet,
 * while context menus and drops call ClipEditing's folder and template moves. Folder rename and
 * removal rewrite clips, then preferences. XML batches wait in m_importBatch until the review's
 * import button commits them.
 */
#include "app/views/templates/TemplatesView.h"

#include "app/kit/symbols/Symbols.h"
#include "app/kit/theme/ControlStyles.h"
#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/views/templates/TemplateDraft.h"
#include "app/views/templates/TemplateDrag.h"
#include "app/views/templates/TemplateEditSheet.h"
#include "app/views/templates/TemplateImport.h"
#include "app/views/templates/TemplateImportReview.h"
#include "app/views/templates/TemplateRowList.h"
#include "app/views/templates/TemplateTexts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {

TemplatesView::TemplatesView(TemplatesModel model, ViewServices services, QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("Ostrel.templates"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(10);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("Ostrel.templateBack"));
    m_back->setAccessibleName(TemplateTexts::backLabel);
    m_back->setToolTip(TemplateTexts::backLabel);
    ControlStyles::actionButton(m_back);
    connect(m_back, &QToolButton::clicked, this, &TemplatesView::goBack);
    toolbar->addWidget(m_back);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    m_title->setFont(titleFont);
    toolbar->addWidget(m_title, 1);
    m_addFolder = new QPushButton(TemplateTexts::addFolder, this);
    ControlStyles::actionButton(m_addFolder);
    connect(m_addFolder, &QPushButton::clicked, this, &TemplatesView::addFolder);
    toolbar->addWidget(m_addFolder);
    m_new = new QPushButton(TemplateTexts::newTemplate, this);
    ControlStyles::actionButton(m_new);
    connect(m_new, &QPushButton::clicked, this, &TemplatesView::createTemplate);
    toolbar->addWidget(m_new);
    m_import = new QToolButton(this);
    m_import->setText(TemplateTexts::importMenu);
    m_import->setPopupMode(QToolButton::InstantPopup);
    auto *importMenu = new QMenu(m_import);
    importMenu->addAction(TemplateTexts::importImage, this, &TemplatesView::importImage);
    importMenu->addAction(TemplateTexts::importXML, this, &TemplatesView::importXML);
    m_import->setMenu(importMenu);
    ControlStyles::menuSurface(m_import);
    toolbar->addWidget(m_import);
    layout->addLayout(toolbar);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("Ostrel.templateSearch"));
    m_search->setClearButtonEnabled(true);
    // Added with an empty icon; paintSymbols sets it so that a palette change recolours it.
    m_searchSymbol = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    ControlStyles::fieldSurface(m_search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // goBack clears m_query before clearing the field, so the textChanged that follows finds
        // no change and does not refresh a second time.
        if (m_query == text)
            return;
        m_query = text;
        refresh();
    });
    layout->addWidget(m_search);

    m_content = new QStackedWidget(this);
    m_list = new TemplateRowList(m_model.templates, m_content);
    m_list->setObjectName(QStringLiteral("Ostrel.templateList"));
    // The list ignores the drop whenever dropOnRow returns false.
    m_list->dropHandler = [this](int row, const QMimeData *mime, bool after) { return dropOnRow(row, mime, after); };
    connect(m_list, &TemplateRowList::rowActivated, this, &TemplatesView::activateRow);
    connect(m_list, &TemplateRowList::rowContextMenu, this, [this](int row, QPoint position) {
        // A menu is built for each request and may be empty (a row out of range, or a search,
        // which has no actions). It is shown only when it has entries and is deleted afterwards
        // either way.
        QMenu *menu = contextMenu(row);
        if (!menu->isEmpty())
            menu->exec(position);
        menu->deleteLater();
    });
    m_content->addWidget(m_list);
    // The empty state: the symbol above its title.
    m_emptyState = new QWidget(m_content);
    m_emptyState->setObjectName(QStringLiteral("Ostrel.templateEmpty"));
    auto *emptyColumn = new QVBoxLayout(m_emptyState);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    m_emptySymbol = new QLabel(m_emptyState);
    m_emptySymbol->setObjectName(QStringLiteral("Ostrel.templateEmptySymbol"));
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptySymbol);
    m_empty = new QLabel(m_emptyState);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    QFont emptyFont = m_empty->font();
    emptyFont.setBold(true);
    m_empty->setFont(emptyFont);
    emptyColumn->addWidget(m_empty);
    emptyColumn->addStretch(1);
    m_content->addWidget(m_emptyState);
    layout->addWidget(m_content, 1);

    // Both changes go through modelChanged so that a hidden page only marks itself stale.
    connect(&m_model.history, &HistoryStore::clipsChanged, this, &TemplatesView::modelChanged);
    connect(&m_model.preferences, &PreferenceState::changed, this, &TemplatesView::modelChanged);
    paintSymbols();
    refresh();
}

void TemplatesView::paintSymbols()
{
    // The icons are rendered in the palette's colours, so changeEvent calls this again on every
    // palette change.
    const QColor text = palette().color(QPalette::WindowText);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    m_back->setIcon(Symbols::icon(QStringLiteral("chevron.left"), text));
    m_addFolder->setIcon(Symbols::icon(QStringLiteral("folder.badge.plus"), text));
    m_new->setIcon(Symbols::icon(QStringLiteral("plus"), text));
    m_searchSymbol->setIcon(Symbols::icon(QStringLiteral("magnifyingglass"), secondary));
    m_emptySymbol->setPixmap(
        Symbols::pixmap(QStringLiteral("square.stack"), 40, secondary, m_emptySymbol->devicePixelRatioF()));
}

void TemplatesView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintSymbols();
}

TemplatesView::~TemplatesView()
{
    // The watched window can outlive the page, so the filter is removed. openDraft is cleared only
    // while it still holds this sheet's draft.
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    if (m_sheet && m_model.openDraft.get() == &m_sheet->draft())
        m_model.openDraft.reset();
}

TemplatesView::Mode TemplatesView::mode() const
{
    // An open folder takes precedence over the query: a search inside a folder is still
    // folderContents, so search mode means a query with no folder.
    if (m_folder)
        return Mode::folderContents;
    return m_query.isEmpty() ? Mode::folderList : Mode::search;
}

void TemplatesView::openFolder(const QString &name)
{
    m_folder = name;
    refresh();
    m_list->scrollToTop();
}

void TemplatesView::goBack()
{
    m_folder.reset();
    m_query.clear();
    m_search->clear();
    refresh();
}

void TemplatesView::setQuery(const QString &text) { m_search->setText(text); }

QList<Clip> TemplatesView::shownTemplates() const
{
    QList<Clip> shown;
    // Keeps the order of editing.templates(), filtering by folder first and then by the query.
    for (const Clip &clip : m_model.editing.templates()) {
        if (m_folder && clip.folder != *m_folder)
            continue;
        if (!m_query.isEmpty() && !clip.matches(m_query))
            continue;
        shown.append(clip);
    }
    return shown;
}

void TemplatesView::modelChanged()
{
    // A hidden page (the settings window closed, another page shown) is not
    // rebuilt for every copy recorded meanwhile.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    refresh();
}

void TemplatesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches up on the changes skipped while the page was hidden.
    if (m_stale)
        refresh();
}

void TemplatesView::refresh()
{
    m_stale = false;
    const Mode current = mode();
    m_back->setVisible(current == Mode::folderContents);
    m_title->setText(m_folder ? *m_folder : TemplateTexts::pageTitle);
    m_addFolder->setVisible(current == Mode::folderList);
    m_search->setPlaceholderText(m_folder ? TemplateTexts::searchInFolder : TemplateTexts::searchAll);

    bool empty = false;
    if (current == Mode::folderList) {
        QHash<QString, int> counts;
        // Templates are counted per folder across the whole history. A folder with none gets no
        // entry, and value() gives 0 for it.
        for (const Clip &clip : m_model.history.clips()) {
            if (clip.isTemplate)
                ++counts[clip.folder];
        }
        QList<TemplateRow> rows;
        for (const QString &name : m_model.editing.folders()) {
            // A folder row carries its name as drag value and as key, with the folder drag type,
            // so it can be reordered and can take dropped templates.
            rows.append(TemplateRow{name, QString::number(counts.value(name)) + TemplateTexts::countSuffix,
                                    QStringLiteral("folder"), name, TemplateDrag::Type::folder, name});
        }
        m_list->showFolders(std::move(rows));
    } else {
        QList<QUuid> ids;
        for (const Clip &clip : shownTemplates())
            ids.append(clip.id);
        // Only template modes can be empty; the folder list never shows the empty state.
        empty = ids.isEmpty();
        // Rows get handles only inside a folder with no query; a search passes true for its
        // folder-naming subtitles.
        m_list->showTemplates(ids, current == Mode::search, current == Mode::folderContents && m_query.isEmpty());
    }
    m_empty->setText(m_query.isEmpty() ? TemplateTexts::emptyFolder : TemplateTexts::noResults);
    m_content->setCurrentWidget(empty ? m_emptyState : static_cast<QWidget *>(m_list));
}

void TemplatesView::activateRow(int row)
{
    if (row < 0 || row >= m_list->model()->rowCount())
        return;
    const QString key = m_list->rowAt(row).key;
    if (mode() == Mode::folderList) {
        openFolder(key);
        return;
    }
    // Looks up the live clip by id. If it is gone or no longer a template, the click does nothing.
    const QUuid id = QUuid::fromString(key);
    for (const Clip &clip : m_model.history.clips()) {
        if (clip.id == id && clip.isTemplate) {
            openSheet(clip);
            return;
        }
    }
}

void TemplatesView::openSheet(const Clip &clip)
{
    // Only one sheet at a time: while m_sheet is set, another activation does nothing.
    if (m_sheet)
        return;
    auto draft = std::make_shared<TemplateDraft>(clip);
    // openDraft shares the draft with the sheet, so the quit path can reach it.
    m_model.openDraft = draft;
    QWidget *host = window();
    auto *sheet = new TemplateEditSheet({m_model.history, m_model.editing}, m_model.preferences.contentFont(), draft,
                                        m_services, host);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    // Captures the raw pointer rather than the shared one, so the lambda does not keep the draft
    // alive. It clears openDraft only if no later sheet has replaced it.
    connect(sheet, &QDialog::finished, this, [this, raw = draft.get()] {
        if (m_model.openDraft.get() == raw)
            m_model.openDraft.reset();
    });
    // Closing the settings window while the sheet is open runs the sheet's cancel path.
    if (host && host != m_watchedWindow) {
        // The filter follows the sheet's host: the old window is released before the new one is
        // watched.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = host;
        host->installEventFilter(this);
    }
    sheet->open();
}

bool TemplatesView::eventFilter(QObject *watched, QEvent *event)
{
    // The settings window brought to the front (a quit refused because of the
    // sheet's changes shows it) brings its open sheet along.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate && m_sheet && m_sheet->isVisible()) {
        m_sheet->raise();
        m_sheet->activateWindow();
    }
    if (watched == m_watchedWindow && event->type() == QEvent::Close && m_sheet && m_sheet->isVisible()) {
        // Runs the sheet's cancel path first. If the sheet is still visible afterwards (the user
        // chose to keep editing), the window's close is refused by ignoring the event and
        // returning true.
        m_sheet->cancelAction();
        // m_sheet is checked again because the cancel path may have closed the sheet.
        if (m_sheet && m_sheet->isVisible()) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QMenu *TemplatesView::contextMenu(int row)
{
    auto *menu = new QMenu(this);
    const QList<TemplateRow> rows = m_list->shownRows();
    if (row < 0 || row >= rows.size())
        return menu;
    const QString key = rows.at(row).key;
    if (mode() == Mode::folderList) {
        const QStringList folders = m_model.editing.folders();
        QAction *up
            = menu->addAction(TemplateTexts::moveUp, this, [this, key] { m_model.editing.shiftFolder(key, -1); });
        // Up is disabled for the first folder and down for the last. The default folder can only
        // be moved, never renamed or deleted.
        up->setEnabled(!folders.isEmpty() && folders.first() != key);
        QAction *down
            = menu->addAction(TemplateTexts::moveDown, this, [this, key] { m_model.editing.shiftFolder(key, 1); });
        down->setEnabled(!folders.isEmpty() && folders.last() != key);
        if (key != defaultFolder) {
            menu->addSeparator();
            menu->addAction(TemplateTexts::renameFolder, this, [this, key] { rename(key); });
            menu->addAction(TemplateTexts::deleteFolder, this, [this, key] { removeFolder(key); });
        }
        return menu;
    }
    // Template rows get move actions only inside a folder with no query, the same condition under
    // which they have drag handles.
    if (mode() != Mode::folderContents || !m_query.isEmpty())
        return menu;
    const QUuid id = QUuid::fromString(key);
    // A neighbour that does not exist is a null QUuid, and its action is disabled. Up passes the
    // previous row's id and down the next row's, with no side given.
    const QUuid previous = row > 0 ? QUuid::fromString(rows.at(row - 1).key) : QUuid();
    const QUuid next = row + 1 < rows.size() ? QUuid::fromString(rows.at(row + 1).key) : QUuid();
    QAction *up = menu->addAction(TemplateTexts::moveUp, this, [this, id, previous] {
        m_model.editing.reorderTemplate(id, previous, std::nullopt);
    });
    up->setEnabled(row > 0);
    QAction *down = menu->addAction(TemplateTexts::moveDown, this,
                                    [this, id, next] { m_model.editing.reorderTemplate(id, next, std::nullopt); });
    down->setEnabled(row + 1 < rows.size());
    return menu;
}

bool TemplatesView::dropOnRow(int row, const QMimeData *mime, bool after)
{
    if (row < 0 || row >= m_list->model()->rowCount())
        return false;
    const TemplateRow shown = m_list->rowAt(row);
    if (!shown.dragValue)
        return false;
    const QString key = shown.key;
    // A folder row takes a template (moved into that folder) or a folder (reordered before or
    // after it, by the side).
    if (shown.dragType == TemplateDrag::Type::folder) {
        return TemplateDrag::receive(
            mime, this, [this, key](QUuid id) { m_model.editing.moveTemplate(id, key); },
            [this, key, after](const QString &name) { m_model.editing.reorderFolder(name, key, after); });
    }
    const QUuid target = QUuid::fromString(key);
    // A template row takes only templates, reordered relative to it; no folder handler is passed,
    // so dropped folder data gets none.
    return TemplateDrag::receive(
        mime, this, [this, target, after](QUuid id) { m_model.editing.reorderTemplate(id, target, after); }, {});
}

void TemplatesView::inform(const QString &message, const QString &informative, AlertKind kind)
{
    if (!m_services.alerts)
        return;
    Alert alert;
    alert.message = message;
    alert.informativeText = informative;
    alert.buttons = {TemplateTexts::okButton};
    alert.kind = kind;
    m_services.alerts->run(alert);
}

void TemplatesView::addFolder()
{
    if (!m_services.alerts)
        return;
    Alert alert;
    alert.message = TemplateTexts::newFolderTitle;
    alert.buttons = {TemplateTexts::addButton, TemplateTexts::cancelButton};
    QString text;
    // runWithText returns the index of the pressed button; anything but 0 (Add) cancels.
    if (m_services.alerts->runWithText(alert, TemplateTexts::folderNamePlaceholder, text) != 0)
        return;
    const QString name = text.trimmed();
    // An empty, reserved or existing name is dropped without a message.
    if (name.isEmpty() || name == TemplateTexts::reservedFolder || m_model.editing.folders().contains(name))
        return;
    // The folder list lives in the preferences, so adding a folder changes only those.
    Preferences next = m_model.preferences.value();
    next.folders.append(name);
    m_model.preferences.set(next);
}

void TemplatesView::rename(const QString &name)
{
    if (!m_services.alerts)
        return;
    Alert alert;
    alert.message = TemplateTexts::renameMessage;
    alert.buttons = {TemplateTexts::renameButton, TemplateTexts::cancelButton};
    QString text = name;
    if (m_services.alerts->runWithText(alert, QString(), text) != 0)
        return;
    const QString renamed = text.trimmed();
    if (renamed.isEmpty() || renamed == TemplateTexts::reservedFolder || m_model.editing.folders().contains(renamed))
        return;
    // The name is replaced in place, so the folder keeps its position.
    QStringList order = m_model.editing.folders();
    for (QString &entry : order) {
        if (entry == name)
            entry = renamed;
    }
    QList<Clip> clips = m_model.history.clips();
    for (Clip &clip : clips) {
        if (clip.isTemplate && clip.folder == name)
            clip.folder = renamed;
    }
    // Clips are committed first; if the commit fails, the preferences still name the old folder
    // and the page is unchanged.
    if (!m_model.history.commit(clips))
        return;
    Preferences next = m_model.preferences.value();
    next.folders = order;
    // m_folder is updated before the preferences are set, so any refresh already shows the renamed
    // folder.
    if (m_folder == name)
        m_folder = renamed;
    m_model.preferences.set(next);
    refresh();
}

void TemplatesView::removeFolder(const QString &name)
{
    if (!m_services.alerts)
        return;
    Alert alert;
    alert.message = TemplateTexts::removeFolderQuestion;
    alert.informativeText = TemplateTexts::removeFolderInformative;
    alert.buttons = {TemplateTexts::removeButton, TemplateTexts::cancelButton};
    alert.destructiveButton = 0;
    // Both indexes refer to the buttons list: 0 is Delete, 1 is Cancel.
    alert.defaultButton = 1; // Return keeps the folder
    if (m_services.alerts->run(alert) != 0)
        return;
    QList<Clip> clips = m_model.history.clips();
    for (Clip &clip : clips) {
        if (clip.isTemplate && clip.folder == name)
            clip.folder = defaultFolder;
    }
    if (!m_model.history.commit(clips))
        return;
    Preferences next = m_model.preferences.value();
    next.folders.removeAll(name);
    if (m_folder == name)
        m_folder.reset();
    m_model.preferences.set(next);
    refresh();
}

void TemplatesView::createTemplate()
{
    // An empty text template in the open folder, or in defaultFolder from the folder list, handed
    // to the shell's template editor.
    Clip clip = Clip::fromText(QString(), TemplateTexts::newTemplateSource);
    clip.folder = m_folder.value_or(defaultFolder);
    m_model.requests.saveAsTemplate(clip);
}

std::optional<QString> TemplatesView::chooseFile(const QString &filter)
{
    if (!m_services.chooseFile)
        return std::nullopt;
    std::optional<QString> path = m_services.chooseFile(window(), {FileRequest::Mode::open, filter, QString()});
    // An empty path is treated the same as a cancelled dialog.
    if (path && path->isEmpty())
        return std::nullopt;
    return path;
}

void TemplatesView::importImage()
{
    const std::optional<QString> path = chooseFile(TemplateTexts::imageFilter);
    if (!path)
        return;
    auto result = TemplateImport::imageClip(*path, m_folder.value_or(defaultFolder));
    if (const auto *failure = std::get_if<TemplateImport::Failure>(&result)) {
        inform(failure->message, failure->informative);
        return;
    }
    m_model.requests.saveAsTemplate(std::get<Clip>(result));
}

void TemplatesView::importXML()
{
    const std::optional<QString> path = chooseFile(TemplateTexts::xmlFilter);
    if (!path)
        return;
    auto result = TemplateImport::snippets(*path);
    if (const auto *failure = std::get_if<TemplateImport::Failure>(&result)) {
        inform(failure->message, failure->informative);
        return;
    }
    m_importBatch = std::get<QList<Clip>>(std::move(result));
    // A review still open is closed later, and the new batch replaces the old one.
    if (m_review)
        m_review->deleteLater();
    auto *review = new TemplateImportReview(*m_importBatch, m_skipDuplicates, window());
    review->setAttribute(Qt::WA_DeleteOnClose);
    m_review = review;
    // The skip choice outlives the review and is the starting state of the next one.
    connect(review, &TemplateImportReview::skipChanged, this, [this](bool skip) { m_skipDuplicates = skip; });
    connect(review, &TemplateImportReview::importRequested, this, &TemplatesView::commitImport);
    connect(review, &QDialog::rejected, this, [this] { m_importBatch.reset(); });
    review->open();
}

void TemplatesView::closeReview()
{
    m_importBatch.reset();
    // Accepted rather than rejected, so the rejected handler does not run again; the batch is
    // already cleared.
    if (m_review)
        m_review->done(QDialog::Accepted);
}

void TemplatesView::commitImport()
{
    if (!m_importBatch)
        return;
    const QList<Clip> &existing = m_model.history.clips();
    // The number of templates before the import, which the limit check compares against.
    const qsizetype templatesBefore
        = std::count_if(existing.cbegin(), existing.cend(), [](const Clip &clip) { return clip.isTemplate; });
    const TemplateImport::Plan plan = TemplateImport::plan(existing, *m_importBatch, m_skipDuplicates);
    // A batch over the limit is refused before any commit, and the review stays open.
    if (const auto failure = TemplateImport::limitFailure(plan, templatesBefore)) {
        inform(failure->message, failure->informative);
        return;
    }
    // A failed commit keeps the review open with its batch, to be retried.
    if (!m_model.history.commit(plan.clips))
        return;
    // Closes the review only after a successful commit, then reports the saved and skipped counts.
    closeReview();
    inform(TemplateTexts::imported, TemplateTexts::importedInformative.arg(plan.saved).arg(plan.skipped),
           AlertKind::information);
}

} // namespace ostrel
