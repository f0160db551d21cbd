#include "app/views/templates/TemplateImport.h"

#include "app/views/templates/TemplateTexts.h"
#include "core/import/ClipyImport.h"
#include "core/import/RegularFile.h"
#include "core/recognition/Recognition.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>

namespace ostrel::TemplateImport {

namespace {

const QString unsupported = QStringLiteral("このデータ形式には対応していません。");

Failure unreadableImage(const QString &informative) { return Failure{TemplateTexts::imageUnreadable, informative}; }

// A key equal for two clips exactly when folder, name and text are canonically equivalent.
QString duplicateKey(const Clip &clip)
{
    const QString folder = clip.folder.normalized(QString::NormalizationForm_C);
    const QString name = clip.name.normalized(QString::NormalizationForm_C);
    const QString text = clip.text.toString().normalized(QString::NormalizationForm_C);
    return QString::number(folder.size()) + QLatin1Char(':') + folder + QString::number(name.size()) + QLatin1Char(':')
        + name + text;
}

} // namespace

std::variant<Clip, Failure> imageClipFromData(const QByteArray &data, const QString &fileName, const QString &folder)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The size the header declares decides before any pixel is decoded.
    const QSize declared = reader.size();
    if (!declared.isValid() || !Recognition::sizeAllowed(declared.width(), declared.height()))
        return unreadableImage(unsupported);
    const QImage picture = reader.read();
    if (picture.isNull())
        return unreadableImage(unsupported);
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") || png.isEmpty() || png.size() > maxImageBytes)
        return unreadableImage(unsupported);
    Clip clip = Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, png, 0}},
                           TemplateTexts::imageSource);
    clip.kind = ClipKind::image;
    clip.name = QFileInfo(fileName).completeBaseName();
    clip.folder = folder.isEmpty() ? defaultFolder : folder;
    return clip;
}

std::variant<Clip, Failure> imageClip(const QString &path, const QString &folder)
{
    const Result<QByteArray> data = RegularFile::read(path, maxImageBytes);
    if (!data) {
        if (data.error().domain == RegularFile::errorDomain && data.error().code == RegularFile::tooLarge)
            return Failure{TemplateTexts::imageTooLarge, TemplateTexts::imageTooLargeInformative};
        return unreadableImage(data.error().message);
    }
    return imageClipFromData(*data, QFileInfo(path).fileName(), folder);
}

std::variant<QList<Clip>, Failure> snippets(const QString &path)
{
    const auto failure = [](const QString &description) {
        return Failure{TemplateTexts::importFailed, TemplateTexts::importFailedHint + QLatin1Char('\n') + description};
    };
    const Result<QByteArray> data = RegularFile::read(path, ClipyImport::maxSize - 1);
    if (!data)
        return failure(data.error().message);
    Result<QList<Clip>> parsed = ClipyImport::parse(*data);
    if (!parsed)
        return failure(parsed.error().message);
    return std::move(*parsed);
}

Plan plan(const QList<Clip> &existing, const QList<Clip> &batch, bool skipDuplicates)
{
    Plan result;
    result.clips = existing;
    result.clips.reserve(existing.size() + batch.size());
    QSet<QString> seen;
    for (const Clip &clip : existing) {
        if (!clip.isTemplate)
            continue;
        ++result.templatesAfter;
        if (skipDuplicates)
            seen.insert(duplicateKey(clip));
    }
    for (const Clip &clip : batch) {
        if (skipDuplicates) {
            const QString key = duplicateKey(clip);
            if (seen.contains(key)) {
                ++result.skipped;
                continue;
            }
            seen.insert(key);
        }
        result.clips.append(clip);
        ++result.saved;
        if (clip.isTemplate)
            ++result.templatesAfter;
    }
    return result;
}

std::optional<Failure> limitFailure(const Plan &plan, qsizetype templatesBefore)
{
    if (plan.templatesAfter <= maxTemplates)
        return std::nullopt;
    return Failure{TemplateTexts::tooManyTemplates,
                   TemplateTexts::tooManyTemplatesInformative.arg(maxTemplates).arg(templatesBefore).arg(plan.saved)};
}

} // namespace ostrel::TemplateImport
