#pragma once

#include "core/clip/SVGPreview.h"

#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace ostrel {

class LockedPage;

// The sanitised SVG shown as its preview page: served from memory through our
// own scheme (any size; a page set as a string stops at 2 MB), scripts off,
// every navigation and every request other than the page itself refused.
class SVGPageView : public QWidget {
    Q_OBJECT
public:
    explicit SVGPageView(QWidget *parent = nullptr);
    ~SVGPageView() override;

    // Shows the document; the page is loaded again only when the markup changed.
    void setDocument(const SVGPreview &document);
    const QString &markup() const { return m_markup; }
    // The address the current page is served at (empty before the first document).
    const QUrl &address() const { return m_address; }
    QWebEngineView *webView() const { return m_view; }
    // Times the page was (re)loaded.
    int loads() const { return m_loads; }

private:
    QWebEngineView *m_view;
    LockedPage *m_page = nullptr;
    QString m_markup;
    QUrl m_address;
    int m_loads = 0;
};

} // namespace ostrel
