#include "app/views/webengine/SVGPageView.h"

#include "app/views/webengine/WebContent.h"

#include <QVBoxLayout>
#include <QWebEngineView>

namespace ostrel {

SVGPageView::SVGPageView(QWidget *parent) : QWidget(parent), view_(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("svgPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setAcceptDrops(false);
}

SVGPageView::~SVGPageView()
{
    // The view goes first (a view left without a page would make a default
    // one), then the page (which releases its address).
    delete view_;
    delete page_;
}

void SVGPageView::setDocument(const SVGPreview &document)
{
    if (document.markup == markup_)
        return;
    markup_ = document.markup;
    address_ = WebContent::publish(document.html().toUtf8());
    auto *page = new LockedPage(LockedPage::Mode::svg, address_, this);
    view_->setPage(page);
    delete page_;
    page_ = page;
    ++loads_;
    page_->load(address_);
}

} // namespace ostrel
