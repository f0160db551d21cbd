#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ostrel {

// Reads a snippet export of the Clipy clipboard application
//   <folders><folder><title>…</title><snippets><snippet><title>…</title><content>…</content></snippet>…
// into template clips, in document order. Each snippet becomes a template named
// by its title, in the folder named by the folder's title (or its "name"
// attribute), with the content as its text. Documents with a DTD or entity
// declarations or references are refused; nothing is ever fetched.
class ClipyImport {
public:
    // Files of this size or larger are refused.
    static constexpr qsizetype maxSize = 10 * 1024 * 1024;
    // The domain of errors from the XML reader itself (code: QXmlStreamReader::Error).
    static inline const QString xmlErrorDomain = QStringLiteral("Ostrel.XML");

    // Fails with VaultError::invalidFormat() for an oversized, non-UTF-8 or
    // entity-declaring document and for a document without any template, or with
    // an error in xmlErrorDomain when the XML is malformed (then nothing is returned).
    static Result<QList<Clip>> parse(const QByteArray &data);

private:
    ClipyImport() = default;

    void startElement(const QString &name, const QString *folderAttribute);
    void characters(const QString &text);
    void endElement();

    QStringList m_stack;
    QString m_buffer;
    QString m_folder = defaultFolder;
    QString m_title;
    QString m_content;
    QList<Clip> m_clips;
};

} // namespace ostrel
