#include "app/views/webengine/SVGPageView.h"

#include "app/views/webengine/WebContent.h"

#include <QVBoxLayout>
#include <QWebEngineView>

namespace ostrel {

SVGPageView::SVGPageView(QWidget *parent) : QWidget(parent), m_view(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("svgPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAcceptDrops(false);
}

SVGPageView::~SVGPageView()
{
    // The view goes first (a view left without a page would make a default
    // one), then the page (which releases its address).
    delete m_view;
    delete m_page;
}

void SVGPageView::setDocument(const SVGPreview &document)
{
    if (document.markup == m_markup)
        return;
    m_markup = document.markup;
    m_address = WebContent::publish(document.html().toUtf8());
    auto *page = new LockedPage(LockedPage::Mode::svg, m_address, this);
    m_view->setPage(page);
    delete m_page;
    m_page = page;
    ++m_loads;
    m_page->load(m_address);
}

} // namespace ostrel
