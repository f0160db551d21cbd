#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QUrl>

#include <memory>

class QThread;

namespace ostrel::test {

class LocalHttpServer;

// The web pages of the self-check's live phases, served on 127.0.0.1 and an
// ephemeral port from a thread of their own (so a test may block waiting for
// the application that fetches them): "/ogp.html" (a title, a description and
// an "og:image" of "/ogp.png" on a coloured first view), "/ogp.png" (1200×630)
// and "/scroll.html" (6000 px tall, a heading at the top). Any other path is
// answered 404 and counted like the others.
class FixturePages {
public:
    FixturePages();
    ~FixturePages();
    FixturePages(const FixturePages &) = delete;
    FixturePages &operator=(const FixturePages &) = delete;

    static inline const QByteArray ogpPath = "/ogp.html";
    static inline const QByteArray imagePath = "/ogp.png";
    static inline const QByteArray scrollPath = "/scroll.html";

    bool listening() const { return m_port != 0; }
    QUrl url(const QByteArray &path) const;

    // How many requests each path received so far (query strings left out).
    QMap<QByteArray, int> requests() const;
    // True when every request was for one of the three pages.
    bool onlyFixturePathsRequested() const;

    // The page bodies (what the server sends).
    static QByteArray ogpPage(const QUrl &image);
    static QByteArray ogpImage();
    static QByteArray scrollPage();

private:
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context; // lives on m_thread
    LocalHttpServer *m_server = nullptr; // lives on m_thread
    quint16 m_port = 0;
};

} // namespace ostrel::test
