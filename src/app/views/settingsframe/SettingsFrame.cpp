/*
 * Builds a settings window body: a tool row with the sidebar toggle and title above a splitter
 * holding a sidebar list of pages and a detail area with a heading over a stack of page contents.
 * Selecting a sidebar row, by the user or through showPage(), runs present(), which makes that
 * page's content on first use from the factory registered for it and wraps every page but the two
 * libraries in a scroll area. Library pages are thrown away when another page is presented and
 * when the frame is closed, unless a dialog is open. bindTo() keeps the shown page and a
 * SettingsPageRequest in step; toggleSidebar() animates the sidebar in and out.
 */
#include "app/views/settingsframe/SettingsFrame.h"

#include "app/kit/forms/WheelGuard.h"
#include "app/model/appmodel/SettingsPageRequest.h"

#include <QDialog>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace ostrel {

namespace {

// Page rows carry their page as an int under this role; the section header carries none, which is
// how every lookup tells them apart.
constexpr int pageRole = Qt::UserRole;
// The symbol is stored on the row so refreshGlyphs can redraw the icons in new colours.
constexpr int symbolRole = Qt::UserRole + 1;
constexpr int toolRowHeight = 44;

const QString sectionTitle = QStringLiteral("設定");
const QString toggleText = QStringLiteral("サイドバーを表示／非表示");
const QString frameTitle = QStringLiteral("Ostrel");

// The small symbol drawn before a page's title in the sidebar.
QString symbol(SettingsPage page)
{
    switch (page) {
    case SettingsPage::history: return QStringLiteral("↺");
    case SettingsPage::templates: return QStringLiteral("❏");
    case SettingsPage::setup: return QStringLiteral("✓");
    case SettingsPage::general: return QStringLiteral("⚙");
    case SettingsPage::appearance: return QStringLiteral("◐");
    case SettingsPage::shortcuts: return QStringLiteral("⌘");
    case SettingsPage::recognition: return QStringLiteral("▣");
    case SettingsPage::ai: return QStringLiteral("✦");
    case SettingsPage::privacy: return QStringLiteral("⊘");
    case SettingsPage::permissions: return QStringLiteral("⚑");
    case SettingsPage::menuBar: return QStringLiteral("▭");
    case SettingsPage::advanced: return QStringLiteral("≡");
    case SettingsPage::about: return QStringLiteral("ⓘ");
    }
    // Reached only for a value outside the listed pages, giving an empty glyph.
    return QString();
}

// A glyph tile of 22 by 22 px: the symbol on a faint rounded square, in `colour`.
QPixmap glyphPixmap(const QString &text, const QColor &colour, qreal ratio)
{
    const int side = 22;
    // The pixmap holds device pixels but is drawn in 22 by 22 logical coordinates: at ratio 2 it
    // is 44 by 44 pixels.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tile = colour;
    // The tile is the glyph's colour at 12% opacity, so it only tints what lies behind it.
    tile.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(0, 0, side, side), 6, 6);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, text);
    return pixmap;
}

// The glyph in the text colour, and in the selection's text colour on the selected row.
QIcon glyphIcon(const QString &text, const QColor &normal, const QColor &selected, qreal ratio)
{
    QIcon icon;
    icon.addPixmap(glyphPixmap(text, normal, ratio), QIcon::Normal);
    // Qt uses the Selected pixmap on the selected row, so the glyph matches the selection's text
    // colour there.
    icon.addPixmap(glyphPixmap(text, selected, ratio), QIcon::Selected);
    return icon;
}

// The selected row's colours: the accent with its readable text; but the
// monochrome accent (a grey as dark or as light as the text itself) would make
// the row a bar of the text's colour, so that row takes a grey tint of the
// text over the sidebar, with the text in its own colour.
std::pair<QColor, QColor> selectionColours(const QPalette &palette)
{
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor accentText = palette.color(QPalette::Active, QPalette::HighlightedText);
    // An accent with more than slight saturation is used as it is.
    if (accent.hslSaturationF() > 0.08)
        return {accent, accentText};
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor background = palette.color(QPalette::Active, QPalette::Window);
    // The text gets a larger share of the mix on dark backgrounds: white text over a 0.2 grey
    // background gives 1 × 0.22 + 0.2 × 0.78 = 0.376 per channel.
    const double share = background.lightnessF() < 0.5 ? 0.22 : 0.12;
    const auto mix = [share](float a, float b) { return a * share + b * (1 - share); };
    const QColor fill = QColor::fromRgbF(mix(text.redF(), background.redF()), mix(text.greenF(), background.greenF()),
                                         mix(text.blueF(), background.blueF()));
    return {fill, text};
}

// Library pages get no heading and no scroll area, and are dropped when another page is presented.
bool isLibrary(SettingsPage page) { return page == SettingsPage::history || page == SettingsPage::templates; }

} // namespace

SettingsFrame::SettingsFrame(bool offersAI, QWidget *parent)
    : QWidget(parent), m_offersAI(offersAI), m_toggle(new QToolButton(this)),
      m_splitter(new QSplitter(Qt::Horizontal, this)), m_sidebarPane(new QWidget(m_splitter)),
      m_sidebar(new QListWidget(m_sidebarPane)), m_heading(new QLabel(this)), m_stack(new QStackedWidget(this)),
      m_empty(new QWidget(m_stack))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The tool row: the toggle stays where it is whether the sidebar is shown or not.
    auto *toolRow = new QWidget(this);
    toolRow->setObjectName(QStringLiteral("Ostrel.Ostrel"));
    toolRow->setFixedHeight(toolRowHeight);
    auto *toolLayout = new QHBoxLayout(toolRow);
    toolLayout->setContentsMargins(12, 6, 12, 6);
    toolLayout->setSpacing(10);
    m_toggle->setObjectName(QStringLiteral("Ostrel.sidebarToggle"));
    m_toggle->setText(QStringLiteral("☰"));
    m_toggle->setToolTip(toggleText);
    m_toggle->setAccessibleName(QStringLiteral("サイドバー"));
    m_toggle->setAccessibleDescription(toggleText);
    m_toggle->setAutoRaise(true);
    m_toggle->setFixedSize(32, 32);
    connect(m_toggle, &QToolButton::clicked, this, &SettingsFrame::toggleSidebar);
    // The item holding the sidebar button.
    auto *toggleItem = new QWidget(toolRow);
    toggleItem->setObjectName(QStringLiteral("Ostrel.sidebar"));
    auto *toggleLayout = new QHBoxLayout(toggleItem);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    // The toggle, made with the frame as parent, is moved into its item here.
    m_toggle->setParent(toggleItem);
    toggleLayout->addWidget(m_toggle);
    toolLayout->addWidget(toggleItem);
    auto *titleLabel = new QLabel(frameTitle, toolRow);
    titleLabel->setObjectName(QStringLiteral("Ostrel.title"));
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel->setFont(titleFont);
    toolLayout->addWidget(titleLabel);
    toolLayout->addStretch(1);
    layout->addWidget(toolRow);

    // The sidebar: the two libraries, then the section "設定".
    auto *sidebarLayout = new QVBoxLayout(m_sidebarPane);
    sidebarLayout->setContentsMargins(8, 4, 8, 4);
    for (SettingsPage page : SettingsPages::visible(offersAI)) {
        // The header row has no flags, so it cannot be selected or focused, and with no page data
        // it is skipped by every lookup.
        if (page == SettingsPage::setup) {
            auto *header = new QListWidgetItem(sectionTitle, m_sidebar);
            header->setFlags(Qt::NoItemFlags);
            QFont font = m_sidebar->font();
            font.setWeight(QFont::DemiBold);
            header->setFont(font);
        }
        auto *item = new QListWidgetItem(title(page), m_sidebar);
        item->setData(pageRole, int(page));
        item->setData(symbolRole, symbol(page));
        // Each row is 32 pixels high; the width is left to the list.
        item->setSizeHint(QSize(0, 32));
    }
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setAccessibleName(QStringLiteral("設定ページ"));
    m_sidebar->setObjectName(QStringLiteral("Ostrel.settingsSidebar"));
    sidebarLayout->addWidget(m_sidebar);
    // These bounds govern dragging the splitter; toggleSidebar lifts them during its animation and
    // finishToggle restores them.
    m_sidebarPane->setMinimumWidth(sidebarMinimumWidth);
    m_sidebarPane->setMaximumWidth(sidebarMaximumWidth);

    auto *detail = new QWidget(m_splitter);
    detail->setMinimumWidth(detailMinimumWidth);
    // The page area has the text-background colour; the sidebar the window's.
    detail->setBackgroundRole(QPalette::Base);
    detail->setAutoFillBackground(true);
    m_sidebar->setBackgroundRole(QPalette::Window);
    m_sidebar->viewport()->setBackgroundRole(QPalette::Window);
    m_sidebarPane->setBackgroundRole(QPalette::Window);
    m_sidebarPane->setAutoFillBackground(true);
    auto *pageLayout = new QVBoxLayout(detail);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    QFont font = m_heading->font();
    font.setPixelSize(22);
    font.setWeight(QFont::Bold);
    m_heading->setFont(font);
    m_heading->setObjectName(QStringLiteral("Ostrel.settingsHeading"));
    auto *headingBox = new QWidget(detail);
    auto *headingRow = new QHBoxLayout(headingBox);
    headingRow->setContentsMargins(28, 24, 28, 8);
    m_heading->setParent(headingBox);
    headingRow->addWidget(m_heading);
    pageLayout->addWidget(headingBox);
    // A page whose feature has not given its content yet.
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(28, 8, 28, 8);
    auto *placeholder = new QLabel(QStringLiteral("このページは準備中です。"), m_empty);
    placeholder->setObjectName(QStringLiteral("Ostrel.settingsPlaceholder"));
    placeholder->setForegroundRole(QPalette::PlaceholderText);
    emptyLayout->addWidget(placeholder);
    emptyLayout->addStretch(1);
    m_stack->addWidget(m_empty);
    pageLayout->addWidget(m_stack, 1);

    m_splitter->addWidget(m_sidebarPane);
    m_splitter->addWidget(detail);
    // The sidebar cannot be dragged down to nothing; only the toggle hides it.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setStretchFactor(0, 0);
    // On resize the detail takes the extra width while the sidebar keeps its own.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({m_expandedWidth, 730});
    layout->addWidget(m_splitter, 1);

    connect(m_sidebar, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        // Header rows and a cleared current item carry no page and are ignored.
        if (!item || !item->data(pageRole).isValid())
            return;
        const auto shown = SettingsPage(item->data(pageRole).toInt());
        present(shown);
        Q_EMIT pageChanged(shown);
        // pageChanged follows every change of page; pageChosen only a change the user made, since
        // showPage() sets m_programmatic around its own selection.
        if (!m_programmatic)
            Q_EMIT pageChosen(shown);
    });
    // A click on the empty area below the rows keeps the current page selected.
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, [this] {
        // Reselecting the current row keeps it highlighted when a click lands below the rows.
        if (m_sidebar->selectedItems().isEmpty() && m_sidebar->currentItem())
            m_sidebar->currentItem()->setSelected(true);
    });
    m_sidebar->setIconSize(QSize(22, 22));
    // Icons depend on the palette's colours, so they are drawn now and again on each palette
    // change.
    refreshGlyphs();
    // Starts on the first page, which showPage maps to one this frame shows.
    showPage(SettingsPages::all().first());
}

void SettingsFrame::refreshGlyphs()
{
    // The sidebar's own selection colours from the frame's, set afresh on every
    // change of the theme (as a style sheet: the application's style sheet
    // would reset a palette of its own).
    const auto [fill, text] = selectionColours(palette());
    m_sidebar->setStyleSheet(QStringLiteral("QListWidget::item:selected { background-color: %1; color: %2; }")
                                 .arg(fill.name(), text.name()));
    const qreal ratio = devicePixelRatioF();
    for (int row = 0; row < m_sidebar->count(); ++row) {
        QListWidgetItem *item = m_sidebar->item(row);
        // Header rows have no symbol and get no icon.
        if (item->data(symbolRole).isValid())
            item->setIcon(
                glyphIcon(item->data(symbolRole).toString(), palette().color(QPalette::WindowText), text, ratio));
    }
}

void SettingsFrame::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshGlyphs();
}

void SettingsFrame::setPageFactory(SettingsPage page, PageFactory factory)
{
    // A later factory for the same page replaces the earlier one.
    m_factories.insert(page, std::move(factory));
    // If that page is on screen with the placeholder, its content is made at once; a page that
    // already has content keeps it.
    if (m_sidebar->currentItem() && currentPage() == page && !m_pages.value(page))
        present(page);
}

void SettingsFrame::showPage(SettingsPage requested)
{
    // The request is first mapped to a page this frame shows, depending on whether AI is offered.
    const SettingsPage page = SettingsPages::pageFor(requested, m_offersAI);
    for (int row = 0; row < m_sidebar->count(); ++row) {
        QListWidgetItem *item = m_sidebar->item(row);
        if (item->data(pageRole).isValid() && item->data(pageRole).toInt() == int(page)) {
            // Already the current row: nothing changes and no signal is sent.
            if (m_sidebar->currentItem() == item)
                return;
            // While set, the selection handler emits pageChanged but not pageChosen, so a page
            // shown by code is not reported as the user's choice.
            m_programmatic = true;
            m_sidebar->setCurrentItem(item);
            m_programmatic = false;
            return;
        }
    }
}

SettingsPage SettingsFrame::currentPage() const
{
    const QListWidgetItem *item = m_sidebar->currentItem();
    // With no current page row, the first page is reported.
    return item && item->data(pageRole).isValid() ? SettingsPage(item->data(pageRole).toInt())
                                                  : SettingsPages::all().first();
}

void SettingsFrame::bindTo(SettingsPageRequest &request)
{
    // Shows the request's page first, so frame and request agree from the start.
    showPage(request.page());
    // Captures the request by reference; the connection ends when either object is destroyed.
    connect(&request, &SettingsPageRequest::changed, this, [this, &request] { showPage(request.page()); });
    // setPage() emits only for another page, so nothing echoes.
    connect(this, &SettingsFrame::pageChosen, &request, &SettingsPageRequest::setPage);
}

void SettingsFrame::toggleSidebar()
{
    // stop() leaves the pane at its current width, which becomes the new start value below.
    if (m_animation && m_animation->state() == QAbstractAnimation::Running) {
        // A second click while moving turns the motion round from where it is.
        m_animation->stop();
    }
    // Each click flips the target state, even mid-animation.
    const bool collapse = !m_collapsed;
    m_collapsed = collapse;
    // Only a width that was on screen is remembered, clamped to the sidebar's bounds, so expanding
    // returns to it.
    if (collapse && m_sidebarPane->isVisible())
        m_expandedWidth = qBound(sidebarMinimumWidth, m_sidebarPane->width(), sidebarMaximumWidth);
    // With reduced motion the pane jumps straight to its end state.
    if (m_reducedMotion) {
        finishToggle();
        return;
    }
    // The animation is made once and reused for every toggle.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(toggleDurationMs);
        m_animation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            // The minimum is lifted on each step so the pane can narrow below sidebarMinimumWidth.
            m_sidebarPane->setMinimumWidth(0);
            m_sidebarPane->setMaximumWidth(value.toInt());
        });
        connect(m_animation, &QVariantAnimation::finished, this, &SettingsFrame::finishToggle);
    }
    // A hidden pane grows from zero width; a visible one moves from where it is.
    const int from = m_sidebarPane->isVisible() ? m_sidebarPane->width() : 0;
    m_sidebarPane->setMinimumWidth(0);
    m_sidebarPane->setMaximumWidth(from);
    // Shown even when collapsing so the narrowing can be seen; finishToggle hides it at the end.
    m_sidebarPane->setVisible(true);
    m_animation->setStartValue(from);
    m_animation->setEndValue(collapse ? 0 : m_expandedWidth);
    m_animation->start();
}

void SettingsFrame::finishToggle()
{
    m_sidebarPane->setVisible(!m_collapsed);
    // Restores the bounds the animation lifted.
    m_sidebarPane->setMinimumWidth(sidebarMinimumWidth);
    m_sidebarPane->setMaximumWidth(sidebarMaximumWidth);
    if (!m_collapsed) {
        const int total = m_splitter->width();
        // A splitter 1000 pixels wide with an expanded width of 240 gives 240 and 760; the detail
        // never gets less than detailMinimumWidth.
        m_splitter->setSizes({m_expandedWidth, qMax(detailMinimumWidth, total - m_expandedWidth)});
    }
}

bool SettingsFrame::dialogOpen() const
{
    // Any visible QDialog under this window counts, whichever page opened it.
    const QList<QDialog *> dialogs = window()->findChildren<QDialog *>();
    return std::any_of(dialogs.cbegin(), dialogs.cend(), [](const QDialog *dialog) { return dialog->isVisible(); });
}

void SettingsFrame::dropLibraryPages(std::optional<SettingsPage> except)
{
    // A page with a sheet open (a template being edited, an import under
    // review) stays until the sheet is done.
    if (dialogOpen())
        return;
    for (SettingsPage library : {SettingsPage::history, SettingsPage::templates}) {
        // The page being presented keeps its content.
        if (library == except)
            continue;
        // take() removes the entry; the pointer is null when the widget is already gone.
        QWidget *holder = m_holders.take(library).data();
        m_pages.remove(library);
        if (!holder)
            continue;
        m_stack->removeWidget(holder);
        holder->hide();
        // Later: the request that leaves the page may come from the page itself.
        holder->deleteLater();
    }
}

void SettingsFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page whose content is missing, such as a library dropped when the window closed, is made
    // again when the frame shows.
    if (m_sidebar->currentItem() && !m_pages.value(currentPage()))
        present(currentPage());
}

void SettingsFrame::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Closed, not minimised: the libraries start afresh when the window opens again.
    if (!event->spontaneous())
        dropLibraryPages(std::nullopt);
}

void SettingsFrame::present(SettingsPage page)
{
    // Every other library page is dropped before this one is shown.
    dropLibraryPages(page);
    m_heading->setText(title(page));
    // The heading row is hidden for library pages.
    m_heading->parentWidget()->setVisible(!isLibrary(page));
    // Content is looked up through a guarded pointer, so content deleted elsewhere reads as
    // missing and is made again.
    QWidget *content = m_pages.value(page).data();
    if (!content) {
        // A holder left from deleted content, such as its scroll area, is deleted later.
        if (QWidget *stale = m_holders.value(page).data())
            stale->deleteLater();
        m_holders.remove(page);
        const auto factory = m_factories.constFind(page);
        // Without a factory, with an empty one or with one returning nullptr, the placeholder
        // stays.
        if (factory != m_factories.constEnd() && *factory) {
            content = (*factory)();
            if (content) {
                QWidget *holder = content;
                // Library pages enter the stack as they are; every other page is wrapped in a
                // scroll area that only scrolls vertically.
                if (!isLibrary(page)) {
                    auto *scroll = new QScrollArea(m_stack);
                    scroll->setFrameShape(QFrame::NoFrame);
                    scroll->setWidgetResizable(true);
                    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                    scroll->setWidget(content);
                    // The wheel scrolls the page, not the value under the pointer.
                    WheelGuard::install(content);
                    holder = scroll;
                }
                m_stack->addWidget(holder);
                // m_pages holds the content and m_holders the widget in the stack; for library
                // pages these are the same widget.
                m_pages.insert(page, content);
                m_holders.insert(page, holder);
            }
        }
    }
    QWidget *holder = m_holders.value(page).data();
    // The holder is shown only when both it and the content exist; otherwise the placeholder page
    // is.
    m_stack->setCurrentWidget(content && holder ? holder : m_empty);
}

} // namespace ostrel
