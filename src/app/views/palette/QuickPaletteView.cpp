/*
 * Builds and keeps current the quick palette's content: a title row, a search field with a count,
 * a history/template scope switch, a back row, a notice, a list area, a paging footer and a hint
 * row with an actions menu. What it shows lives in the model's QuickPalette state and stores.
 * followState subscribes to their signals, and refreshLater folds each burst of them into one
 * refresh on the next event-loop turn. refresh shows one of three things in the list area: the
 * long-lived clip list, the reused group/folder list, or a freshly built placeholder. User input
 * goes back into the state, whose signals then drive the next refresh. Colour-dependent drawing is
 * registered through tint so a theme change redraws it.
 */
#include "app/views/palette/QuickPaletteView.h"

#include "app/kit/symbols/Symbols.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/model/itemmodels/AppModelClipLists.h"
#include "app/model/itemmodels/ClipLists.h"
#include "app/views/palette/PaletteClipList.h"
#include "app/views/palette/PaletteCollectionList.h"
#include "app/views/palette/PaletteRow.h"
#include "app/views/palette/PaletteTexts.h"
#include "core/clip/HistoryGrouping.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

namespace {

// The placeholder-text colour serves as the palette's secondary ink.
QColor secondaryColor(const QWidget *widget) { return widget->palette().color(QPalette::PlaceholderText); }

// Plain text keeps clip, folder and error texts from being read as rich text. Secondary labels use
// a palette role rather than a fixed colour, so they follow theme changes.
QLabel *plainLabel(const QString &text, QWidget *parent, bool secondary = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The pixmap is drawn once, in the current colour and at the parent's pixel ratio. The magnifying
// glass redraws it through tint; placeholder icons are instead remade with their list on each
// refresh.
QLabel *symbolLabel(const QString &name, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(Symbols::pixmap(name, size, secondaryColor(parent), parent->devicePixelRatioF()));
    return label;
}

// A centred symbol, title and optional description.
QWidget *placeholder(const QString &symbol, const QString &title, const QString &description, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("paletteEmpty"));
    auto *column = new QVBoxLayout(box);
    // The stretch above and the one below centre the contents vertically.
    column->addStretch(1);
    QLabel *icon = symbolLabel(symbol, 32, box);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel *heading = plainLabel(title, box);
    heading->setObjectName(QStringLiteral("paletteEmptyTitle"));
    heading->setAlignment(Qt::AlignCenter);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    if (!description.isEmpty()) {
        QLabel *text = plainLabel(description, box, true);
        text->setObjectName(QStringLiteral("paletteEmptyDescription"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    column->addStretch(1);
    return box;
}

// Removes every occurrence of the count word, not only a trailing one.
QString withoutCountWord(QString label) { return label.remove(PaletteTexts::countSuffix); }

// No preference set means no group size is passed to HistoryGrouping.
std::optional<int> groupSize(const PreferenceState &preferences)
{
    if (!preferences.value().historyGroupSize)
        return std::nullopt;
    return int(*preferences.value().historyGroupSize);
}

} // namespace

// Layout runs top to bottom in build order. The list holder takes stretch 1, so it receives all
// spare height.
QuickPaletteView::QuickPaletteView(PaletteModel model, QWidget *parent) : QWidget(parent), m_model(std::move(model))
{
    setObjectName(QStringLiteral("quickPalette"));
    // The text background of the current theme (a role, so it follows every change).
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(8);
    buildTitleRow(root);
    buildSearchRow(root);
    buildScopeSwitch(root);
    buildBackRowAndNotice(root);

    m_listHolder = new QVBoxLayout;
    m_listHolder->setContentsMargins(0, 0, 0, 0);
    root->addLayout(m_listHolder, 1);
    m_footer = new QVBoxLayout;
    m_footer->setSpacing(6);
    root->addLayout(m_footer);

    // Hint row with the actions menu (built once).
    auto *hintRow = new QHBoxLayout;
    QLabel *hints = plainLabel(PaletteTexts::hints, this, true);
    hints->setObjectName(QStringLiteral("paletteHints"));
    QFont small = hints->font();
    small.setPixelSize(10);
    hints->setFont(small);
    auto *actions = new QToolButton(this);
    actions->setObjectName(QStringLiteral("Ostrel.quickActions"));
    // tint runs this once now and again after every palette change.
    tint([this, actions] {
        actions->setIcon(Symbols::icon(QStringLiteral("ellipsis"), palette().color(QPalette::WindowText)));
    });
    actions->setToolTip(PaletteTexts::actionsMenu);
    actions->setAccessibleName(PaletteTexts::actionsMenu);
    actions->setAutoRaise(true);
    actions->setPopupMode(QToolButton::InstantPopup);
    // The menu belongs to the button and is refilled just before each showing, so its items track
    // the current command actions and their enabled states.
    auto *menu = new QMenu(actions);
    actions->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillActionsMenu(menu); });
    hintRow->addWidget(hints);
    hintRow->addStretch(1);
    hintRow->addWidget(actions);
    root->addLayout(hintRow);

    // Set only once every widget exists; until then changeEvent neither reruns tints nor queues a
    // refresh on a half-built view.
    m_built = true;
    followState();
    // The first refresh runs at once instead of waiting a turn, so the view is filled before it is
    // first shown.
    refresh();
}

void QuickPaletteView::buildTitleRow(QVBoxLayout *root)
{
    auto *titleRow = new QHBoxLayout;
    QLabel *title = plainLabel(PaletteTexts::displayName, this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto *gear = new QToolButton(this);
    gear->setObjectName(QStringLiteral("paletteSettings"));
    tint([this, gear] {
        gear->setIcon(Symbols::icon(QStringLiteral("gearshape"), palette().color(QPalette::WindowText)));
    });
    gear->setToolTip(PaletteTexts::settingsHelp);
    gear->setAccessibleName(PaletteTexts::settings);
    gear->setAutoRaise(true);
    // openSettings does nothing when the model has no settings callback.
    connect(gear, &QToolButton::clicked, this, [this] { openSettings(int(SettingsPage::general)); });
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(gear);
    root->addLayout(titleRow);
}

void QuickPaletteView::buildSearchRow(QVBoxLayout *root)
{
    auto *searchRow = new QHBoxLayout;
    // Empty until refresh sets the count; the minimum width keeps the field from shifting as the
    // number's width changes.
    m_count = plainLabel(QString(), this, true);
    m_count->setObjectName(QStringLiteral("paletteCount"));
    m_count->setMinimumWidth(36);
    auto *field = new QFrame(this);
    field->setFrameShape(QFrame::StyledPanel);
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(6, 2, 6, 2);
    fieldRow->setSpacing(8);
    QLabel *glass = symbolLabel(QStringLiteral("magnifyingglass"), 14, field);
    tint([glass, field] {
        glass->setPixmap(
            Symbols::pixmap(QStringLiteral("magnifyingglass"), 14, secondaryColor(field), field->devicePixelRatioF()));
    });
    fieldRow->addWidget(glass);
    m_search = new QLineEdit(field);
    m_search->setObjectName(QStringLiteral("Ostrel.quickSearch"));
    m_search->setPlaceholderText(PaletteTexts::searchPlaceholder);
    m_search->setFrame(false);
    m_search->setText(m_model.state.query());
    fieldRow->addWidget(m_search, 1);
    searchRow->addWidget(m_count);
    searchRow->addWidget(field, 1);
    root->addLayout(searchRow);
    // textEdited fires only on user edits, so refresh writing the state's query back into the
    // field does not loop into setQuery.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.state.setQuery(text); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { m_model.state.activateQuickSelection(false); });
}

void QuickPaletteView::buildScopeSwitch(QVBoxLayout *root)
{
    auto *scope = new QWidget(this);
    scope->setObjectName(QStringLiteral("Ostrel.quickScope"));
    auto *scopeRow = new QHBoxLayout(scope);
    scopeRow->setContentsMargins(0, 0, 0, 0);
    scopeRow->setSpacing(0);
    m_history = new QPushButton(PaletteTexts::historyScope, scope);
    m_templates = new QPushButton(PaletteTexts::templateScope, scope);
    m_history->setObjectName(QStringLiteral("paletteHistoryScope"));
    m_templates->setObjectName(QStringLiteral("paletteTemplateScope"));
    // Selected: text in the background colour on the text colour; else plain.
    tint([this, scope] {
        const QColor ink = palette().color(QPalette::WindowText);
        const QColor base = palette().color(QPalette::Base);
        QColor faint = ink;
        // A 4% wash of the text colour gives the switch's track.
        faint.setAlphaF(0.04);
        // The dot in the object name is escaped because an unescaped dot would be read as a class
        // selector. The text colour is both the unchecked text colour and the checked background.
        scope->setStyleSheet(
            QStringLiteral("QWidget#Ostrel\\.quickScope{background:%1;border-radius:5px;}"
                           "QPushButton{border:none;border-radius:4px;background:transparent;color:%2;font-size:13px;"
                           "font-weight:500;}QPushButton:checked{background:%2;color:%3;}")
                .arg(faint.name(QColor::HexArgb), ink.name(), base.name()));
    });
    // A plain QWidget paints a stylesheet background only with this attribute.
    scope->setAttribute(Qt::WA_StyledBackground);
    // Their checked states are set from the state's scope on each refresh, not kept from the click
    // itself.
    for (QPushButton *button : {m_history, m_templates}) {
        button->setCheckable(true);
        button->setFixedHeight(30);
        scopeRow->addWidget(button, 1);
    }
    connect(m_history, &QPushButton::clicked, this, [this] { m_model.state.switchQuickScope(false); });
    connect(m_templates, &QPushButton::clicked, this, [this] { m_model.state.switchQuickScope(true); });
    root->addWidget(scope);
}

void QuickPaletteView::buildBackRowAndNotice(QVBoxLayout *root)
{
    m_back = new QPushButton(this);
    m_back->setObjectName(QStringLiteral("paletteBack"));
    m_back->setFlat(true);
    tint([this] { m_back->setIcon(Symbols::icon(QStringLiteral("chevron.left"), secondaryColor(this))); });
    m_back->setStyleSheet(QStringLiteral("text-align:left;"));
    // One button serves both scopes: in templates it leaves the folder, in history it closes the
    // group.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_model.state.templateScope())
            m_model.state.leaveQuickFolder();
        else
            m_model.state.leaveHistoryGroup();
    });
    root->addWidget(m_back);
    // Hidden unless refresh gets a notice from the model.
    m_notice = plainLabel(QString(), this, true);
    m_notice->setObjectName(QStringLiteral("paletteNotice"));
    m_notice->setWordWrap(true);
    root->addWidget(m_notice);
}

void QuickPaletteView::followState()
{
    // Every change of what the palette shows redraws it once, on the next turn.
    QuickPalette &state = m_model.state;
    const auto later = [this] { refreshLater(); };
    for (auto signal :
         {&QuickPalette::queryChanged, &QuickPalette::quickListPageChanged, &QuickPalette::quickPageCapacityChanged,
          &QuickPalette::quickHistoryPageChanged, &QuickPalette::quickHistoryGroupOpenChanged,
          &QuickPalette::selectedHistoryGroupChanged, &QuickPalette::templateScopeChanged,
          &QuickPalette::quickFolderChanged, &QuickPalette::selectedFolderChanged})
        connect(&state, signal, this, later);
    // Store and preference changes can change the rows, the storage placeholder or the row style,
    // so they queue a refresh too.
    connect(&m_model.history, &HistoryStore::clipsChanged, this, later);
    connect(&m_model.history, &HistoryStore::storageErrorChanged, this, later);
    connect(&m_model.history, &HistoryStore::storageConnectingChanged, this, later);
    connect(&m_model.preferences, &PreferenceState::changed, this, later);
    // The notice source is optional; when present, it is given this view as context and the same
    // coalescing callback.
    if (m_model.followNotice)
        m_model.followNotice(this, later);
    // A new query unpins the preview and clears the selection, in addition to the refresh queued
    // above.
    connect(&state, &QuickPalette::queryChanged, this, [this] {
        m_model.preview.setPreviewPinned(false);
        m_model.preview.select(std::nullopt, false);
    });
    connect(&state, &QuickPalette::quickKeyboardScrollRequestChanged, this, [this] {
        const auto selected = m_model.preview.selectedID();
        // Only the clip list can scroll to a row; group, folder and placeholder lists ignore the
        // request.
        if (m_clipList && selected)
            m_clipList->reveal(*selected);
    });
    connect(&state, &QuickPalette::searchFocusRequestChanged, this, [this] {
        // Clearing first makes the later setFocus a real focus change even if the field already
        // had focus. Using the field as the timer's context drops the call if the field is gone.
        m_search->clearFocus();
        QTimer::singleShot(0, m_search, [this] { m_search->setFocus(Qt::ShortcutFocusReason); });
    });
}

void QuickPaletteView::setCommandActions(QMap<Command, QAction *> actions)
{
    // Replaces the whole previous set, so commands missing from the new map become disabled items.
    m_commands.clear();
    for (auto it = actions.cbegin(); it != actions.cend(); ++it)
        m_commands.insert(it.key(), it.value());
}

void QuickPaletteView::fillActionsMenu(QMenu *menu)
{
    menu->clear();
    // Each item stands for the application's action of its command: enabled
    // as that action is, and choosing it triggers that action. Without the
    // action (no shell) the item is disabled.
    const auto add
        = [this, menu](const QString &title, Command command, bool withHotKey, const QKeySequence &keys = {}) {
              // A guarded pointer, so an action deleted later just disables the item instead of
              // leaving a dangling pointer. clear() above deletes the old items, and their
              // connections go with them.
              const QPointer<QAction> shared = m_commands.value(command);
              QString text = title;
              // Only the capture items show the shared action's hot key text, read from a property
              // on that action.
              if (withHotKey && shared)
                  text += shared->property(Commands::hotKeyTextProperty).toString();
              QAction *item = menu->addAction(text);
              if (!keys.isEmpty())
                  item->setShortcut(keys);
              item->setEnabled(shared && shared->isEnabled());
              if (shared) {
                  // The item is the context, so this link ends when the next showing clears the
                  // menu.
                  connect(shared, &QAction::changed, item, [item, shared] { item->setEnabled(shared->isEnabled()); });
                  connect(item, &QAction::triggered, shared, [shared] {
                      // The guard is checked again at trigger time, since the action may have been
                      // deleted or disabled while the menu was open.
                      if (shared && shared->isEnabled())
                          shared->trigger();
                  });
              }
          };
    add(PaletteTexts::captureText, Command::ocr, true);
    add(PaletteTexts::captureQR, Command::qr, true);
    menu->addSeparator();
    add(PaletteTexts::clearHistory, Command::resetHistory, false);
    add(PaletteTexts::openHistory, Command::showHistory, false);
    add(PaletteTexts::editTemplates, Command::templates, false);
    menu->addSeparator();
    add(PaletteTexts::settingsItem, Command::settings, false, QKeySequence(QStringLiteral("Ctrl+,")));
    add(PaletteTexts::displayName + PaletteTexts::quitSuffix, Command::quit, false,
        QKeySequence(QStringLiteral("Ctrl+Q")));
}

void QuickPaletteView::refreshLater()
{
    // Several signals in one turn, such as a query change that also resets the page, produce a
    // single refresh.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

// Runs the callback now and keeps it for the view's whole lifetime. Every callback registered in
// this file touches only widgets made once in the constructor.
void QuickPaletteView::tint(std::function<void()> colour)
{
    colour();
    m_tints.append(std::move(colour));
}

void QuickPaletteView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new theme: the symbols and styles drawn in the old colours again, and
    // the list made afresh in the new ones (on the next turn: the theme is
    // still going through every widget).
    if (event->type() == QEvent::PaletteChange && m_built) {
        for (const auto &colour : std::as_const(m_tints))
            colour();
        refreshLater();
    }
}

void QuickPaletteView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the palette appears, typing goes straight into the search field.
    m_search->setFocus(Qt::OtherFocusReason);
}

void QuickPaletteView::openSettings(int page)
{
    if (m_model.openSettings)
        m_model.openSettings(SettingsPage(page));
}

// Templates always count in full, even while searching. The history's top level without a query
// counts the whole history. An open group or a search counts the quick items.
qsizetype QuickPaletteView::shownCount() const
{
    const QuickPalette &state = m_model.state;
    if (state.templateScope())
        return m_model.editing.templates().size();
    if (!state.quickHistoryGroupOpen() && state.query().isEmpty())
        return m_model.editing.historyCount();
    return state.quickItems().size();
}

bool QuickPaletteView::showsClipRows() const
{
    const QuickPalette &state = m_model.state;
    // Clip rows need storage, a list of clips rather than groups or folders, and at least one
    // filtered clip.
    return !m_model.history.storageError() && !state.showsQuickHistoryGroups() && !state.showsQuickFolders()
        && !state.filtered().isEmpty();
}

bool QuickPaletteView::showsScrollingList() const
{
    const QuickPalette &state = m_model.state;
    // Only an open history group without a query scrolls as one whole list; every other clip list
    // is shown a page at a time.
    return !m_model.history.storageError() && !state.templateScope() && state.quickHistoryGroupOpen()
        && state.query().isEmpty() && !state.quickItems().isEmpty();
}

void QuickPaletteView::refresh()
{
    QuickPalette &state = m_model.state;
    m_count->setText(QString::number(shownCount()) + PaletteTexts::countSuffix);
    // Writing the same text back would move the cursor to the end while the user is typing.
    if (m_search->text() != state.query())
        m_search->setText(state.query());
    m_history->setChecked(!state.templateScope());
    m_templates->setChecked(state.templateScope());

    std::optional<QString> back;
    // The back row shows only without a query: the folder name in templates, or the open group's
    // label in history.
    if (state.query().isEmpty()) {
        if (state.templateScope() && state.quickFolder())
            back = *state.quickFolder();
        else if (!state.templateScope() && state.quickHistoryGroupOpen())
            back = withoutCountWord(state.quickGrouping().label());
    }
    m_back->setVisible(back.has_value());
    if (back) {
        m_back->setText(*back);
        m_back->setAccessibleName(*back + PaletteTexts::backSuffix);
    }
    const std::optional<QString> notice = m_model.notice ? m_model.notice() : std::nullopt;
    m_notice->setVisible(notice.has_value());
    m_notice->setText(notice.value_or(QString()));

    // A changed number of rows (or groups, or folders) keeps the page on one that exists.
    const qsizetype collectionCount = state.quickCollectionPage().count();
    // The page is clamped only when the collection's size differs from the last refresh, not on
    // every refresh.
    if (collectionCount != m_collectionCount) {
        m_collectionCount = collectionCount;
        state.clampQuickListPage();
    }

    // The clip rows stay one list (their rows and where it is scrolled);
    // every other list is made afresh.
    delete m_list;
    m_list = nullptr;
    const bool clipRows = showsClipRows();
    // refreshCollections fills and shows the collection list only when clip rows are not shown, so
    // at most one of the clip list, the collection list and the placeholder built below is
    // visible.
    const bool collectionRows = !clipRows && refreshCollections();
    if (m_collections && !collectionRows)
        m_collections->hide();
    if (clipRows) {
        refreshClipList();
    } else {
        // The scroll key is forgotten so that the next time clip rows return, they start at the
        // top.
        if (m_clipList)
            m_clipList->hide();
        m_clipListShows.clear();
    }
    if (!clipRows && !collectionRows) {
        m_list = buildList();
        m_listHolder->addWidget(m_list);
        m_list->show();
    }
    rebuildFooter();

    const bool collections = state.showsQuickHistoryGroups() || state.showsQuickFolders();
    // layoutChanged fires only when the view switches between collection rows and any other
    // content.
    if (collections != m_collectionLayout) {
        m_collectionLayout = collections;
        Q_EMIT layoutChanged();
    }
}

bool QuickPaletteView::refreshCollections()
{
    QuickPalette &state = m_model.state;
    if (m_model.history.storageError())
        return false;
    // Group rows need at least one filtered clip; folder rows show even when the template list is
    // empty.
    const bool groups = state.showsQuickHistoryGroups() && !state.filtered().isEmpty();
    if (!groups && !state.showsQuickFolders())
        return false;
    const IndexRange range = state.quickCollectionPage().range();
    QList<PaletteCollection> rows;
    std::optional<int> current;
    // The page's first index turns a row on this page back into an absolute group or folder index.
    m_collectionFirst = range.lowerBound;
    m_collectionFolders.clear();
    if (groups) {
        const qsizetype count = state.filtered().size();
        for (qsizetype i = range.lowerBound; i < range.upperBound; ++i) {
            // current holds the selected entry's row on this page, and stays empty when the
            // selection is on another page.
            if (state.selectedHistoryGroup() == int(i))
                current = int(rows.size());
            rows.append({withoutCountWord(HistoryGrouping(count, groupSize(m_model.preferences), int(i)).label()),
                         std::nullopt});
        }
    } else {
        const QStringList folders = m_model.editing.folders();
        const QList<Clip> templates = m_model.editing.templates();
        // Also bounded by the folder count, in case the page's range runs past the folders that
        // exist.
        for (qsizetype i = range.lowerBound; i < range.upperBound && i < folders.size(); ++i) {
            const QString &name = folders[i];
            const auto count = std::count_if(templates.cbegin(), templates.cend(),
                                             [&](const Clip &clip) { return clip.folder == name; });
            if (state.selectedFolder() == name)
                current = int(rows.size());
            // For example, three templates in folder A give the row (A, 3); group rows carry no
            // count.
            rows.append({name, QString::number(count)});
            m_collectionFolders.append(name);
        }
    }
    // Made once and reused; it is hidden whenever another content is shown.
    if (!m_collections) {
        m_collections = new PaletteCollectionList(this);
        connect(m_collections, &PaletteCollectionList::entered, this, &QuickPaletteView::enterCollection);
        connect(m_collections, &PaletteCollectionList::opened, this, &QuickPaletteView::openCollection);
        m_listHolder->addWidget(m_collections);
    }
    m_collections->rows().setRows(rows, current);
    m_collections->show();
    return true;
}

void QuickPaletteView::enterCollection(int row)
{
    // Entering a row moves the highlight there (as a keyboard move would, without paging).
    QuickPalette &state = m_model.state;
    const qsizetype index = m_collectionFirst + row;
    if (state.templateScope()) {
        // Rows beyond the folders kept for this page are ignored.
        if (row >= m_collectionFolders.size())
            return;
        const QStringList all = m_model.editing.folders();
        const qsizetype current = state.selectedFolder() ? all.indexOf(*state.selectedFolder()) : -1;
        if (current != index)
            state.moveSelection(current >= 0 ? int(index - current) : int(index + 1));
        return;
    }
    if (state.selectedHistoryGroup() != int(index)) {
        const int step = int(index) - state.selectedHistoryGroup().value_or(-1);
        // For example, group 4 selected and row index 1 gives a step of -3; with no group
        // selected, the step is index + 1.
        state.moveSelection(state.selectedHistoryGroup() ? step : int(index) + 1);
    }
}

void QuickPaletteView::openCollection(int row)
{
    QuickPalette &state = m_model.state;
    if (state.templateScope()) {
        // Uses the name kept for this page, so the folder opened matches the row the user saw.
        if (row < m_collectionFolders.size())
            state.enterQuickFolder(m_collectionFolders[row]);
        return;
    }
    state.enterHistoryGroup(int(m_collectionFirst + row));
}

PaletteClipList &QuickPaletteView::clipList(bool templates)
{
    // Reused while the scope stays the same, which keeps its rows and scroll position.
    if (m_clipList && m_clipListOfTemplates == templates)
        return *m_clipList;
    delete m_clipList;
    // The scroll key is cleared so the new list starts at the top.
    m_clipListShows.clear();
    ClipLists &lists = m_model.lists;
    ClipListModel &clips
        = templates ? static_cast<ClipListModel &>(lists.templates()) : static_cast<ClipListModel &>(lists.history());
    m_clipList = new PaletteClipList(clips, m_model.preview, rowStyle(), this);
    m_clipListOfTemplates = templates;
    connect(m_clipList, &PaletteClipList::hovered, this, &QuickPaletteView::rowHovered);
    connect(m_clipList, &PaletteClipList::rowClicked, this,
            [this](const Clip &clip) { m_model.copying.copy(clip, {.paste = true}); });
    connect(m_clipList, &PaletteClipList::contextMenuRequested, this, [this](const Clip &clip, QPoint position) {
        QMenu *menu = PaletteRow::contextMenu(m_model, clip, m_clipList,
                                              [this](const Clip &chosen) { Q_EMIT aiRequested(chosen); });
        // The menu deletes itself when closed; its parent is the clip list, so it also goes when
        // that list is replaced.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(position);
    });
    m_listHolder->addWidget(m_clipList);
    return *m_clipList;
}

PaletteRowStyle QuickPaletteView::rowStyle() const
{
    // Re-read on each refresh, so changes to the content font or the title length reach the rows.
    return {.titleFont = m_model.preferences.contentFont(), .titleLength = m_model.preferences.value().titleLength};
}

void QuickPaletteView::refreshClipList()
{
    const QuickPalette &state = m_model.state;
    PaletteClipList &list = clipList(state.templateScope());
    // The open group scrolls whole; any other list shows a page.
    const bool scrolling = showsScrollingList();
    // An open group shows all its items; any other list shows only the current page.
    const QList<Clip> items = scrolling ? state.quickItems() : state.visibleQuickItems();
    QList<QUuid> ids;
    ids.reserve(items.size());
    for (const Clip &clip : items)
        ids.append(clip.id);
    list.rows()->setIds(ids);
    // Another group or page starts at the top; the same one stays where it is.
    const QString shows = scrolling ? QStringLiteral("group %1").arg(state.quickHistoryPage())
                                    : QStringLiteral("page %1 of %2").arg(state.quickListPage()).arg(state.query());
    if (shows != m_clipListShows) {
        m_clipListShows = shows;
        list.scrollToTop();
    }
    list.setRowStyle(rowStyle());
    list.show();
}

QWidget *QuickPaletteView::buildList()
{
    QuickPalette &state = m_model.state;
    const QList<Clip> filtered = state.filtered();
    auto *list = new QWidget(this);
    list->setObjectName(QStringLiteral("paletteList"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // A storage error replaces the list with its message, a reconnect button that is disabled
    // while connecting, and a button that opens the permissions page.
    if (const auto &error = m_model.history.storageError()) {
        column->addWidget(placeholder(QStringLiteral("lock"), PaletteTexts::storageTitle, *error, list));
        const bool connecting = m_model.history.storageConnecting();
        auto *reconnect
            = new QPushButton(connecting ? PaletteTexts::storageWaiting : PaletteTexts::storageReconnect, list);
        reconnect->setObjectName(QStringLiteral("paletteReconnect"));
        reconnect->setEnabled(!connecting);
        connect(reconnect, &QPushButton::clicked, this, [this] { m_model.history.reconnectStorage(); });
        auto *check = new QPushButton(PaletteTexts::storageCheck, list);
        check->setObjectName(QStringLiteral("paletteCheckPermissions"));
        connect(check, &QPushButton::clicked, this, [this] { openSettings(int(SettingsPage::permissions)); });
        column->addSpacing(10);
        column->addWidget(reconnect);
        column->addWidget(check);
        column->addStretch(1);
        return list;
    }
    // Without a storage error this list is reached only when there is nothing to show, so the text
    // depends only on whether a query is set.
    column->addWidget(placeholder(QStringLiteral("doc.on.clipboard"),
                                  state.query().isEmpty() ? PaletteTexts::emptyHistory : PaletteTexts::noMatches,
                                  QString(), list));
    return list;
}

void QuickPaletteView::rebuildFooter()
{
    delete m_paging;
    m_paging = nullptr;
    QuickPalette &state = m_model.state;
    const CollectionPage page = state.quickCollectionPage();
    // No footer for a single page, a scrolling group, or a storage error; the old footer has
    // already been deleted above.
    if (page.pageCount() <= 1 || showsScrollingList() || m_model.history.storageError())
        return;
    m_paging = new QWidget(this);
    m_paging->setObjectName(QStringLiteral("palettePaging"));
    auto *row = new QHBoxLayout(m_paging);
    row->setContentsMargins(0, 0, 0, 0);
    // Pages count from 0 internally and from 1 on screen: page index 1 of 3 shows "2 / 3".
    QLabel *number = plainLabel(
        QString::number(page.page() + 1) + QStringLiteral(" / ") + QString::number(page.pageCount()), m_paging, true);
    number->setObjectName(QStringLiteral("palettePageNumber"));
    row->addWidget(number);
    row->addStretch(1);
    const auto arrow = [&](const QString &symbol, const QString &help, const QString &name, const QString &object,
                           bool enabled, int target) {
        auto *button = new QToolButton(m_paging);
        button->setObjectName(object);
        // Drawn without tint, because the footer is rebuilt on each refresh and a palette change
        // queues one.
        button->setIcon(Symbols::icon(symbol, palette().color(QPalette::WindowText)));
        button->setIconSize(QSize(10, 10));
        button->setToolTip(help);
        button->setAccessibleName(name);
        button->setEnabled(enabled);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, target] { m_model.state.changeQuickListPage(target); });
        row->addWidget(button);
    };
    arrow(QStringLiteral("chevron.left"), PaletteTexts::previousPageHelp, PaletteTexts::previousPage,
          QStringLiteral("palettePrevious"), page.page() > 0, int(page.page()) - 1);
    arrow(QStringLiteral("chevron.right"), PaletteTexts::nextPageHelp, PaletteTexts::nextPage,
          QStringLiteral("paletteNext"), page.page() + 1 < page.pageCount(), int(page.page()) + 1);
    m_footer->addWidget(m_paging);
    m_paging->show();
}

} // namespace ostrel
