#include "app/views/settingsframe/SettingsFrame.h"

#include "app/shell/windows/SettingsPages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace ostrel {

SettingsFrame::SettingsFrame(bool isTest, QWidget *parent)
    : QWidget(parent)
    , m_isTest(isTest)
    , m_sidebar(new QListWidget(this))
    , m_heading(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_sidebar->addItems(SettingsPages::visibleTitles(isTest));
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
    pageLayout->addStretch(1);
    layout->addWidget(page, 1);

    connect(m_sidebar, &QListWidget::currentTextChanged, this, [this](const QString &title) {
        m_heading->setText(title);
        Q_EMIT pageChanged(title);
    });
    showPage(SettingsPages::titles().first());
}

void SettingsFrame::showPage(const QString &requested)
{
    const QString page = SettingsPages::pageFor(requested, m_isTest);
    const auto items = m_sidebar->findItems(page, Qt::MatchExactly);
    if (!items.isEmpty())
        m_sidebar->setCurrentItem(items.first());
}

QString SettingsFrame::currentPage() const
{
    return m_sidebar->currentItem() ? m_sidebar->currentItem()->text() : QString();
}

} // namespace ostrel
