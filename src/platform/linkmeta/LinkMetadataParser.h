#pragma once

#include "platform/linkmeta/LinkPageInfo.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ostrel::LinkMetadataParser {

// The most bytes of a page that are looked at.
inline constexpr qsizetype scanLimit = 2 * 1024 * 1024;
// The longest text kept of any field, in UTF-16 units.
inline constexpr qsizetype fieldLimit = 4096;

// Reads the title and the Open Graph tags from the head of an HTML document
// without running anything: a tolerant tag scanner that stops at the end of the
// head or the start of the body, skips comments, scripts and styles, and decodes
// character references. The charset comes from the Content-Type header, else
// from a meta tag in the first bytes, else UTF-8; an unknown charset is read as
// UTF-8. Relative image addresses are resolved against `base`; only http and
// https image addresses are kept.
LinkPageInfo parse(const QByteArray &html, const QByteArray &contentType, const QUrl &base);

// The charset named by a Content-Type value ("text/html; charset=Shift_JIS"), or empty.
QByteArray charsetOf(const QByteArray &contentType);

// The text of a document in the given charset (empty or unknown: UTF-8, with
// invalid sequences replaced).
QString decode(const QByteArray &bytes, const QByteArray &charset);

// Character references (&amp; &#38; &#x26; and the common named ones) replaced.
QString decodeEntities(const QString &text);

} // namespace ostrel::LinkMetadataParser
