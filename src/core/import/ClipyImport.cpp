/*
 * Turns a Clipy snippet XML export into template clips. parse() decodes and screens the bytes,
 * then drives a QXmlStreamReader and forwards start, text and end events to a private instance.
 * That instance's element stack and buffers assemble each snippet. Titles are routed by the
 * enclosing element, and a clip is emitted when a snippet's end tag closes.
 */
#include "core/import/ClipyImport.h"

#include "core/common/Text.h"
#include "core/import/ImportTexts.h"
#include "core/vault/VaultError.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

namespace ostrel {

namespace {

const QString folderElement = QStringLiteral("folder");
const QString snippetElement = QStringLiteral("snippet");
const QString titleElement = QStringLiteral("title");
const QString contentElement = QStringLiteral("content");

Error xmlError(const QXmlStreamReader &reader)
{
    return Error{ClipyImport::xmlErrorDomain, int(reader.error()),
                 ImportTexts::xmlUnreadable.arg(reader.lineNumber()).arg(reader.columnNumber())};
}

} // namespace

void ClipyImport::startElement(const QString &name, const QString *folderAttribute)
{
    m_stack << name;
    // Text is gathered per element: only characters since the last start or end tag count, so a
    // title never carries text from elements before it.
    m_buffer.clear();
    // A folder's name attribute sets the folder at once and a later title child overrides it;
    // without the attribute defaultFolder holds until the title arrives.
    if (name == folderElement)
        m_folder = folderAttribute ? *folderAttribute : defaultFolder;
    else if (name == snippetElement) {
        m_title.clear();
        m_content.clear();
    }
}

void ClipyImport::characters(const QString &text) { m_buffer += text; }

void ClipyImport::endElement()
{
    if (m_stack.isEmpty())
        return; // the reader reports mismatched tags as errors; nothing to close
    const QString name = m_stack.last();
    const QString parent = m_stack.size() >= 2 ? m_stack.at(m_stack.size() - 2) : QString();
    if (name == titleElement && parent == folderElement)
        m_folder = m_buffer;
    else if (name == titleElement && parent == snippetElement)
        m_title = m_buffer;
    else if (name == contentElement && parent == snippetElement)
        m_content = m_buffer;
    else if (name == snippetElement && !(m_content.isEmpty() && text::trimmed(m_title).isEmpty())) {
        const QString folder = m_folder.isEmpty() ? defaultFolder : m_folder;
        m_clips << Clip::fromText(m_content, ImportTexts::clipySource).asTemplate(m_title, folder, {});
    }
    m_stack.removeLast();
    m_buffer.clear();
}

Result<QList<Clip>> ClipyImport::parse(const QByteArray &data)
{
    // The check uses >=, so a document of exactly maxSize bytes is refused too.
    if (data.size() >= maxSize)
        return fail(VaultError::invalidFormat());
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return fail(VaultError::invalidFormat());
    // This plain text scan refuses any document mentioning a DTD or entity declaration anywhere,
    // comments and CDATA included, before the reader sees it.
    if (text.contains(QStringLiteral("<!DOCTYPE")) || text.contains(QStringLiteral("<!ENTITY")))
        return fail(VaultError::invalidFormat());

    ClipyImport importer;
    // The text is already decoded, so an encoding declaration cannot change it.
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false); // element names are compared as written, prefix and all
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString name = reader.qualifiedName().toString();
            if (name == folderElement && attributes.hasAttribute(QStringLiteral("name"))) {
                const QString folderName = attributes.value(QStringLiteral("name")).toString();
                importer.startElement(name, &folderName);
            } else {
                importer.startElement(name, nullptr);
            }
            break;
        }
        case QXmlStreamReader::EndElement: importer.endElement(); break;
        case QXmlStreamReader::Characters: importer.characters(reader.text().toString()); break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            // Never expand or resolve entities, internal or external.
            return fail(VaultError::invalidFormat());
        default: break;
        }
    }
    // An XML error discards every clip gathered so far and reports the reader's error code with
    // line and column.
    if (reader.hasError())
        return fail(xmlError(reader));
    if (importer.m_clips.isEmpty())
        return fail(VaultError::invalidFormat());
    return importer.m_clips;
}

} // namespace ostrel
