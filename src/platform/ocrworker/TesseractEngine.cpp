#include "platform/ocrworker/TesseractEngine.h"

#include "core/recognition/OCRExchange.h"
#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"
#include "core/recognition/RecognitionLanguages.h"
#include "core/recognition/TextImage.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <vector>

namespace ostrel::TesseractEngine {

namespace {

// Characters of Japanese and Chinese writing, between which the engine's
// spaces are not part of the text.
bool isWideScript(char32_t c)
{
    const QChar::Script script = QChar::script(c);
    if (script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana)
        return true;
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x30FC && c <= 0x30FE) || (c >= 0xFF01 && c <= 0xFF60);
}

} // namespace

QString modelDirectory()
{
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        return prefix;
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

QStringList supportedLanguages(const QString &directory)
{
    QStringList models;
    const QStringList files
        = QDir(directory).entryList({QStringLiteral("*.traineddata")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &file : files)
        models.append(file.chopped(int(sizeof(".traineddata") - 1)));
    return RecognitionLanguages::supportedIdentifiers(models);
}

QString cleanLine(const QString &text)
{
    QString line = text;
    while (line.endsWith(u'\n'))
        line.chop(1);
    const QList<uint> points = line.toUcs4();
    QList<uint> kept;
    kept.reserve(points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (points[i] == u' ' && !kept.isEmpty() && isWideScript(kept.last())) {
            qsizetype next = i;
            while (next < points.size() && points[next] == u' ')
                ++next;
            if (next < points.size() && isWideScript(points[next])) {
                i = next - 1;
                continue;
            }
        }
        kept.append(points[i]);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

Result<TextResult> inspectText(const RecognitionImage &image, bool correction, const QStringList &languages)
{
    const Result<TextImage> prepared = TextImage::prepare(image);
    if (!prepared)
        return fail(prepared.error());
    const QString directory = modelDirectory();
    const Result<QStringList> chosen
        = RecognitionLanguages::choose(languages, supportedLanguages(directory), QLocale::system().uiLanguages());
    if (!chosen)
        return fail(chosen.error());
    QStringList models;
    for (const QString &identifier : *chosen)
        if (const std::optional<QString> model = RecognitionLanguages::modelForIdentifier(identifier))
            models.append(*model);
    if (models.isEmpty())
        return fail(RecognitionErrors::make(RecognitionInputError::unsupportedLanguage));

    tesseract::TessBaseAPI api;
    std::vector<std::string> names;
    std::vector<std::string> values;
    if (!correction) {
        // Language correction is the engine's word lists.
        names = {"load_system_dawg", "load_freq_dawg"};
        values = {"0", "0"};
    }
    const QByteArray path = QFile::encodeName(directory);
    const QByteArray modelList = models.join(u'+').toUtf8();
    if (api.Init(path.constData(), modelList.constData(), tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false)
        != 0)
        return fail(RecognitionErrors::make(OCRWorkerFailure::recognitionFailed));
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(reinterpret_cast<const unsigned char *>(prepared->rgb.constData()), prepared->width, prepared->height,
                 3, prepared->width * 3);
    if (api.Recognize(nullptr) != 0)
        return fail(RecognitionErrors::make(OCRWorkerFailure::recognitionFailed));

    TextResult result;
    result.revision = revision;
    result.languages = *chosen;
    const std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    const double width = prepared->width;
    const double height = prepared->height;
    if (iterator) {
        constexpr auto level = tesseract::RIL_TEXTLINE;
        do {
            const std::unique_ptr<char[]> utf8(iterator->GetUTF8Text(level));
            if (!utf8)
                continue;
            const QString text = cleanLine(QString::fromUtf8(utf8.get()));
            if (text.trimmed().isEmpty())
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            iterator->BoundingBox(level, &left, &top, &right, &bottom);
            result.lines.append(TextResult::Line{
                text, float(iterator->Confidence(level) / 100.0),
                QRectF(left / width, 1.0 - bottom / height, (right - left) / width, (bottom - top) / height)});
        } while (iterator->Next(level));
    }
    if (OCRExchange::countedTextBytes(result) > OCRExchange::textLimit)
        return fail(RecognitionErrors::make(RecognitionInputError::textTooLarge));
    return result;
}

} // namespace ostrel::TesseractEngine
