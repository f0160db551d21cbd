#include "core/import/ClipyImport.h"

#include "core/common/Text.h"
#include "core/import/Texts.h"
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
    stack_ << name;
    buffer_.clear();
    if (name == folderElement)
        folder_ = folderAttribute ? *folderAttribute : defaultFolder;
    else if (name == snippetElement) {
        title_.clear();
        content_.clear();
    }
}

void ClipyImport::characters(const QString &text) { buffer_ += text; }

void ClipyImport::endElement()
{
    if (stack_.isEmpty())
        return; // the reader reports mismatched tags as errors; nothing to close
    const QString name = stack_.last();
    const QString parent = stack_.size() >= 2 ? stack_.at(stack_.size() - 2) : QString();
    if (name == titleElement && parent == folderElement)
        folder_ = buffer_;
    else if (name == titleElement && parent == snippetElement)
        title_ = buffer_;
    else if (name == contentElement && parent == snippetElement)
        content_ = buffer_;
    else if (name == snippetElement && !(content_.isEmpty() && text::trimmed(title_).isEmpty())) {
        const QString folder = folder_.isEmpty() ? defaultFolder : folder_;
        clips_ << Clip::fromText(content_, ImportTexts::clipySource).asTemplate(title_, folder, {});
    }
    stack_.removeLast();
    buffer_.clear();
}

Result<QList<Clip>> ClipyImport::parse(const QByteArray &data)
{
    if (data.size() >= maxSize)
        return fail(VaultError::invalidFormat());
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return fail(VaultError::invalidFormat());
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
    if (reader.hasError())
        return fail(xmlError(reader));
    if (importer.clips_.isEmpty())
        return fail(VaultError::invalidFormat());
    return importer.clips_;
}

} // namespace ostrel
