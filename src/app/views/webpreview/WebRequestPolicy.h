#pragma once

#include <QByteArray>
#include <QUrl>

namespace ostrel {

// What a web preview lets through, decided from the addresses alone (no name is
// resolved, so a public name that resolves to a private address is not caught).
namespace WebRequestPolicy {

// Loopback, link-local, private, unique-local or unspecified addresses, and the
// "localhost" names.
bool isLocalHost(const QString &host);

// A request of a live page or a snapshot: only GET of http(s) (and ws(s), data:,
// blob:), never with credentials, never to a local host unless the page the
// user asked for (`topLevel`) is itself on one.
bool allowsPageRequest(const QUrl &request, const QByteArray &method, const QUrl &topLevel);

// A navigation of the live page: a web address without credentials.
bool allowsLiveNavigation(const QUrl &url);

// A navigation of the snapshot page: http, https or about:blank, no credentials.
bool allowsSnapshotNavigation(const QUrl &url);

} // namespace WebRequestPolicy

} // namespace ostrel
