#pragma once

#include <QString>
#include <QUrl>

namespace ostrel {

// What a web page says about itself in its head: the document title and the
// Open Graph title, description and image address.
struct LinkPageInfo {
    QUrl url; // the address the page was finally read from
    QString title; // <title>
    QString ogTitle; // og:title
    QString description; // og:description, else the description meta tag
    QUrl imageURL; // og:image, resolved against the page; http(s) only

    // The title to show: the Open Graph title, else the document title.
    QString displayTitle() const { return ogTitle.isEmpty() ? title : ogTitle; }
    bool isEmpty() const { return title.isEmpty() && ogTitle.isEmpty() && description.isEmpty() && imageURL.isEmpty(); }

    friend bool operator==(const LinkPageInfo &, const LinkPageInfo &) = default;
};

} // namespace ostrel
