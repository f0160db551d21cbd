#pragma once

#include "app/views/previews/PreviewModel.h"
#include "core/clip/Clip.h"
#include "core/clip/SVGPreview.h"

#include <QImage>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace ostrel {

// The web parts a clip preview embeds, made by the web-preview feature: the SVG
// page (the sanitised markup in its locked-down page), the link preview of a
// web address and the live page. Until that feature sets them, plain stand-ins
// draw the sanitised SVG with Qt SVG and show the address as text (no link
// card: the preview shows the address above it). A factory may return nullptr
// for nothing. Set once by the shell at start, before any preview is made.
struct WebPreviewParts {
    std::function<QWidget *(const SVGPreview &svg, QWidget *parent)> svgPage;
    std::function<QWidget *(const PreviewModel &model, const Clip &clip, QWidget *parent)> linkPreview;
    std::function<QWidget *(const PreviewModel &model, const Clip &clip, bool inlineForm, QWidget *parent)>
        websitePreview;
    // The first web view under `root` (depth first), for the shell's scrolling
    // of a preview it cannot hand wheel events to: whether it shows a page (it
    // has an address and is not loading), and running "window.scrollBy(x,y);"
    // in it. The stand-ins have no web view.
    std::function<bool(QWidget *root)> webPageReady;
    std::function<void(QWidget *root, int x, int y)> scrollWebPage;
    // Self-check operation: whether `view` is a web view whose page runs no
    // scripts (false for anything else, and always for the stand-ins).
    std::function<bool(QWidget *view)> scriptsDisabled;
    // Self-check operations on the first web view under `root` (depth first):
    // its address and whether it is loading (none without a web view); a
    // script run in it, whose result `done` gets on the main thread (an
    // invalid value for an error or without a web view); its picture as shown
    // (null without a web view).
    struct WebViewState {
        QUrl url;
        bool loading = false;
    };
    std::function<std::optional<WebViewState>(QWidget *root)> webViewState;
    std::function<void(QWidget *root, const QString &script, std::function<void(const QVariant &)> done)> runWebScript;
    std::function<QImage(QWidget *root)> webViewImage;

    // The address of a web clip as the previews show it: its first 2,048
    // characters in at most two lines, selectable, small and in the secondary colour.
    static QLabel *addressLabel(const Clip &clip, QWidget *parent);

    static WebPreviewParts &current();
    // The stand-ins (also what current() holds until it is set).
    static WebPreviewParts standIns();
};

} // namespace ostrel
