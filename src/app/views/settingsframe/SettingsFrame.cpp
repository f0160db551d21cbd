#include "app/views/settingsframe/SettingsFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ostrel {

namespace {

constexpr int pageRole = Qt::UserRole;

} // namespace

SettingsFrame::SettingsFrame(bool selfCheck, QWidget *parent)
    : QWidget(parent), m_selfCheck(selfCheck), m_sidebar(new QListWidget(this)), m_heading(new QLabel(this)),
      m_stack(new QStackedWidget(this)), m_empty(new QWidget(m_stack))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (SettingsPage page : SettingsPages::visible(selfCheck)) {
        auto *item = new QListWidgetItem(title(page), m_sidebar);
        item->setData(pageRole, int(page));
    }
    m_sidebar->setFixedWidth(200);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setAccessibleName(QStringLiteral("設定ページ"));
    layout->addWidget(m_sidebar);

    auto *page = new QWidget(this);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(28, 24, 28, 24);
    QFont font = m_heading->font();
    font.setPixelSize(22);
    font.setWeight(QFont::DemiBold);
    m_heading->setFont(font);
    pageLayout->addWidget(m_heading);
    m_stack->addWidget(m_empty);
    pageLayout->addWidget(m_stack, 1);
    layout->addWidget(page, 1);

    connect(m_sidebar, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (!item)
            return;
        const auto shown = SettingsPage(item->data(pageRole).toInt());
        present(shown);
        Q_EMIT pageChanged(shown);
    });
    showPage(SettingsPages::all().first());
}

void SettingsFrame::setPageFactory(SettingsPage page, PageFactory factory)
{
    m_factories.insert(page, std::move(factory));
    if (m_sidebar->currentItem() && currentPage() == page && !m_pages.value(page))
        present(page);
}

void SettingsFrame::showPage(SettingsPage requested)
{
    const SettingsPage page = SettingsPages::pageFor(requested, m_selfCheck);
    for (int row = 0; row < m_sidebar->count(); ++row) {
        QListWidgetItem *item = m_sidebar->item(row);
        if (item->data(pageRole).toInt() == int(page)) {
            m_sidebar->setCurrentItem(item);
            return;
        }
    }
}

SettingsPage SettingsFrame::currentPage() const
{
    const QListWidgetItem *item = m_sidebar->currentItem();
    return item ? SettingsPage(item->data(pageRole).toInt()) : SettingsPages::all().first();
}

void SettingsFrame::present(SettingsPage page)
{
    m_heading->setText(title(page));
    QWidget *content = m_pages.value(page).data();
    if (!content) {
        const auto factory = m_factories.constFind(page);
        if (factory != m_factories.constEnd() && *factory) {
            content = (*factory)();
            if (content) {
                m_stack->addWidget(content);
                m_pages.insert(page, content);
            }
        }
    }
    m_stack->setCurrentWidget(content ? content : m_empty);
}

} // namespace ostrel
