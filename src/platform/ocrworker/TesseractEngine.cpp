/*
 * Runs Tesseract over a decoded image and turns its text lines into a TextResult. inspectText
 * prepares the image, picks the models from the requested and installed languages, starts the
 * engine and walks its lines. For each line it walks the words and measures the blank gap before
 * each one on the engine's thresholded picture with blankGap. It then hands the words to
 * cleanLine, which drops the spaces the engine puts into Japanese and Chinese writing. The
 * character tests and code point helpers serve cleanLine, and modelDirectory and
 * supportedLanguages find the installed models.
 */
#include "platform/ocrworker/TesseractEngine.h"

#include "core/recognition/OCRExchange.h"
#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"
#include "core/recognition/RecognitionLanguages.h"
#include "core/recognition/TextImage.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ostrel::TesseractEngine {

namespace {

// Characters of Japanese and Chinese writing, between which the engine's
// spaces are not part of the text.
bool isWideScript(char32_t c)
{
    // Han, Hiragana and Katakana count by their Unicode script; the fixed ranges add code points
    // that the script test alone leaves out.
    const QChar::Script script = QChar::script(c);
    if (script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana)
        return true;
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x30FB && c <= 0x30FE) || (c >= 0xFF01 && c <= 0xFF65);
}

// The punctuation of Japanese (and Chinese) writing: "、。「」『』（）・！？" and
// the like, full-width and half-width. Each sits in a full square whose blank
// half looks like a space to the engine.
bool isWidePunctuation(char32_t c)
{
    // Only code points in these ranges that Qt also classes as punctuation count, so other
    // characters in the same ranges do not.
    const bool wide = (c >= 0x3001 && c <= 0x303F) || c == 0x30FB || (c >= 0xFF01 && c <= 0xFF65);
    return wide && QChar::isPunct(c);
}

// The marks the engine gives in ASCII for the full-width ones of Japanese
// writing ("（", "）", "！", "？", "：", "，", "．").
bool isStandInPunctuation(char32_t c)
{
    // Only these seven ASCII marks count; the spaces beside any other ASCII character stay unless
    // another rule drops them.
    return c == u'(' || c == u')' || c == u'!' || c == u'?' || c == u':' || c == u',' || c == u'.';
}

bool isPunctuationMark(char32_t c) { return isWidePunctuation(c) || isStandInPunctuation(c); }

} // namespace

QString modelDirectory()
{
    // qEnvironmentVariable gives an empty string both when the variable is unset and when it is
    // set empty, so either case falls back to the fixed folder.
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        return prefix;
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

QStringList supportedLanguages(const QString &directory)
{
    QStringList models;
    // Only readable plain files matching the suffix are listed, sorted by name.
    const QStringList files
        = QDir(directory).entryList({QStringLiteral("*.traineddata")}, QDir::Files | QDir::Readable, QDir::Name);
    // sizeof counts the terminating null, hence the minus one; "jpn.traineddata" becomes "jpn".
    for (const QString &file : files)
        models.append(file.chopped(int(sizeof(".traineddata") - 1)));
    return RecognitionLanguages::supportedIdentifiers(models);
}

namespace {

// Returns the code point that ends just before `end`, joining a surrogate pair when the two units
// before it form one. A lone surrogate is returned as it stands, and 0 marks the start of the
// text.
char32_t codePointBefore(const QString &text, qsizetype end)
{
    if (end <= 0)
        return 0;
    if (end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[end - 2], text[end - 1]);
    return text[end - 1].unicode();
}

// Returns the code point starting at `index`, joining a surrogate pair; 0 past the end. Like the 0
// of codePointBefore, it fails every character test, so a missing neighbour never counts as
// Japanese writing, a mark or a digit.
char32_t codePointAt(const QString &text, qsizetype index)
{
    if (index >= text.size())
        return 0;
    if (index + 1 < text.size() && text[index].isHighSurrogate() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[index], text[index + 1]);
    return text[index].unicode();
}

// Only U+0020 counts, and an empty run is not a run of spaces, so words the engine wrote with
// nothing between them have nothing to drop.
bool onlySpaces(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; });
}

// The nearest character of the text before `end` (or from `from` on) that is
// not a space; 0 when there is none.
char32_t characterBefore(const QString &text, qsizetype end)
{
    // Stepping over spaces lets the digit rule look past the space the engine put between a mark
    // and the writing before it.
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return codePointBefore(text, end);
}

char32_t characterFrom(const QString &text, qsizetype from)
{
    while (from < text.size() && text[from] == u' ')
        ++from;
    return codePointAt(text, from);
}

bool isDigit(char32_t c) { return c >= u'0' && c <= u'9'; }

} // namespace

QString cleanLine(const QString &text, const QList<LineWord> &words, int lineHeight)
{
    QString line = text;
    // Every trailing line break is stripped; breaks inside the line are left alone.
    while (line.endsWith(u'\n'))
        line.chop(1);
    // The line is the words in order with the engine's separators between
    // them: find each word, and judge the spaces before it by its gap.
    QString kept;
    kept.reserve(line.size());
    qsizetype position = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Each word is searched for from the end of the previous one and matches its first
        // occurrence there; an empty word or one not found ends the walk.
        const qsizetype found = words[i].text.isEmpty() ? -1 : line.indexOf(words[i].text, position);
        if (found < 0)
            break;
        const QStringView between = QStringView(line).sliced(position, found - position);
        const std::optional<int> gap = words[i].gapBefore;
        const char32_t left = codePointBefore(line, position);
        const char32_t right = codePointAt(line, found);
        // Example: with a line height of 40 the limit is 0.28 × 40 = 11.2, so a measured gap of 11
        // is narrow and 12 is not. An unknown gap or a line height of 0 is never narrow, and then
        // only a punctuation mark of that writing on either side drops the space.
        const bool narrowGap = gap && lineHeight > 0 && *gap < spaceShare * lineHeight;
        const bool betweenJapanese = isWideScript(left) && isWideScript(right)
            && (narrowGap || isWidePunctuation(left) || isWidePunctuation(right));
        // A mark beside Japanese writing: the engine's space between them is
        // the mark's blank half, and so is the one between such a mark and a
        // number on its other side ("価格 : 1,200"). Marks are single units,
        // so the mark's other side is one unit further.
        const bool besideMark = (isWideScript(left) && isPunctuationMark(right))
            || (isPunctuationMark(left) && isWideScript(right))
            || (isPunctuationMark(left) && isDigit(right) && isWideScript(characterBefore(line, position - 1)))
            || (isDigit(left) && isPunctuationMark(right) && isWideScript(characterFrom(line, found + 1)));
        // Example: "価格 : 1,200" read as the words "価格", ":" and "1,200" loses the space before ":"
        // because "格" is that writing and ":" a mark. It also loses the one before "1,200" because
        // ":" is a mark, "1" a digit, and characterBefore, skipping the space before ":", reaches
        // "格". Spaces before the first word are never dropped, since i is 0 there.
        const bool spurious = i > 0 && onlySpaces(between) && (betweenJapanese || besideMark);
        if (!spurious)
            kept.append(between);
        // Only the runs between words are judged; each word's own text is copied unchanged and
        // position moves past it for the next search.
        kept.append(words[i].text);
        position = found + words[i].text.size();
    }
    // Whatever follows the last matched word is kept verbatim, including everything from a word
    // that was not found on.
    kept.append(QStringView(line).sliced(position));
    return kept;
}

int blankGap(const std::function<bool(int x)> &blankColumn, int width, int leftWordRight, int rightWordLeft,
             int lineHeight)
{
    // A picture with no columns has no gap to measure.
    if (width <= 0)
        return 0;
    // The edges are ordered first because overlapping boxes can put the left word's right edge
    // past the right word's left edge.
    const int low = std::min(leftWordRight, rightWordLeft);
    const int high = std::max(leftWordRight, rightWordLeft);
    const int middle = std::clamp(low + (high - low) / 2, 0, width - 1);
    // Example: facing edges 100 and 120 with a line height of 40 give middle 110 and reach 10 + 1
    // + 10 = 21. Columns 110, 109, 111, 108, 112 and so on are then tried, the left one first at
    // each distance, until one is blank.
    const int reach = (high - low) / 2 + 1 + std::max(lineHeight, 0) / 4;
    std::optional<int> seed;
    for (int offset = 0; !seed && offset <= reach; ++offset) {
        if (middle - offset >= 0 && blankColumn(middle - offset))
            seed = middle - offset;
        else if (middle + offset < width && blankColumn(middle + offset))
            seed = middle + offset;
    }
    if (!seed)
        return 0;
    int left = *seed;
    int right = *seed;
    // The run is widened without the reach limit, so a wide blank is measured whole even where it
    // extends past the boxes.
    while (left > 0 && blankColumn(left - 1))
        --left;
    while (right + 1 < width && blankColumn(right + 1))
        ++right;
    // A single blank column gives 1; no blank column near the middle gives 0.
    return right - left + 1;
}

Result<TextResult> inspectText(const RecognitionImage &image, bool correction, const QStringList &languages)
{
    // The image is prepared before any language is looked at, so an image error is reported first.
    const Result<TextImage> prepared = TextImage::prepare(image);
    if (!prepared)
        return fail(prepared.error());
    const QString directory = modelDirectory();
    // The requested languages are matched against the installed ones, with the system's UI
    // languages used for the default choice. Each chosen identifier is then mapped to its model
    // name, and identifiers without one are skipped.
    const Result<QStringList> chosen
        = RecognitionLanguages::choose(languages, supportedLanguages(directory), QLocale::system().uiLanguages());
    if (!chosen)
        return fail(chosen.error());
    QStringList models;
    for (const QString &identifier : *chosen)
        if (const std::optional<QString> model = RecognitionLanguages::modelForIdentifier(identifier))
            models.append(*model);
    // Fails when no chosen identifier maps to a model.
    if (models.isEmpty())
        return fail(RecognitionErrors::make(RecognitionInputError::unsupportedLanguage));

    tesseract::TessBaseAPI api;
    std::vector<std::string> names;
    std::vector<std::string> values;
    // These two settings are read while the models load, so they are passed to Init rather than
    // set afterwards; turning them off keeps the dictionary word lists out of recognition.
    if (!correction) {
        // Language correction is the engine's word lists.
        names = {"load_system_dawg", "load_freq_dawg"};
        values = {"0", "0"};
    }
    const QByteArray path = QFile::encodeName(directory);
    // Tesseract takes several models as one string joined by '+', such as "jpn+eng".
    const QByteArray modelList = models.join(u'+').toUtf8();
    // A nonzero return means the engine could not start with these models.
    if (api.Init(path.constData(), modelList.constData(), tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false)
        != 0)
        return fail(RecognitionErrors::make(OCRWorkerFailure::recognitionFailed));
    api.SetPageSegMode(tesseract::PSM_AUTO);
    // The pixels are passed as three bytes each, with rows width × 3 bytes apart: 3000 bytes for a
    // width of 1000.
    api.SetImage(reinterpret_cast<const unsigned char *>(prepared->rgb.constData()), prepared->width, prepared->height,
                 3, prepared->width * 3);
    if (api.Recognize(nullptr) != 0)
        return fail(RecognitionErrors::make(OCRWorkerFailure::recognitionFailed));

    TextResult result;
    result.revision = revision;
    result.languages = *chosen;
    // A null iterator leaves the result without lines.
    const std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    const double width = prepared->width;
    const double height = prepared->height;
    // The engine's black-and-white picture, where the gaps between words are measured.
    Pix *binary = api.GetThresholdedImage();
    // GetThresholdedImage hands over a Pix for the caller to destroy; the guard does so on every
    // return after this point.
    const auto freeBinary = qScopeGuard([&binary] { pixDestroy(&binary); });
    // Gaps are measured only on a one-bit picture of the prepared image's own size, since
    // blankColumn reads it at the line box's coordinates; otherwise every gap stays unknown.
    const bool measurable = binary && pixGetDepth(binary) == 1 && int(pixGetWidth(binary)) == prepared->width
        && int(pixGetHeight(binary)) == prepared->height;
    if (iterator) {
        constexpr auto level = tesseract::RIL_TEXTLINE;
        // A continue jumps to the Next(level) condition, so a line without text, or one left empty
        // after cleaning, is skipped rather than repeated.
        do {
            const std::unique_ptr<char[]> utf8(iterator->GetUTF8Text(level));
            if (!utf8)
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            iterator->BoundingBox(level, &left, &top, &right, &bottom);
            // Tesseract reports confidence from 0 to 100; it is kept as a share, so 87 becomes
            // 0.87.
            const float confidence = float(iterator->Confidence(level) / 100.0);
            // A column is blank when no bit is set in it between the line box's top and bottom
            // rows, clamped to the picture; it is only called when measurable holds.
            const auto blankColumn = [&](int x) {
                const l_uint32 *data = pixGetData(binary);
                const int wordsPerLine = pixGetWpl(binary);
                for (int y = std::max(top, 0); y < std::min(bottom, prepared->height); ++y)
                    if (GET_DATA_BIT(data + qsizetype(y) * wordsPerLine, x))
                        return false;
                return true;
            };
            // The words of this line, leaving the iterator on its last word.
            QList<LineWord> words;
            int previousRight = 0;
            // Each word's gap runs from the previous word's right edge to its own left edge, with
            // the line box's height as line height; the first word gets none. Stopping at the
            // line's final word leaves the outer Next to move on to the next line.
            do {
                const std::unique_ptr<char[]> word(iterator->GetUTF8Text(tesseract::RIL_WORD));
                int wordLeft = 0, wordTop = 0, wordRight = 0, wordBottom = 0;
                iterator->BoundingBox(tesseract::RIL_WORD, &wordLeft, &wordTop, &wordRight, &wordBottom);
                // A word without text becomes an empty entry, at which cleanLine stops matching.
                LineWord entry{word ? QString::fromUtf8(word.get()) : QString(), std::nullopt};
                if (!words.isEmpty() && measurable)
                    entry.gapBefore = blankGap(blankColumn, prepared->width, previousRight, wordLeft, bottom - top);
                words.append(entry);
                previousRight = wordRight;
            } while (!iterator->IsAtFinalElement(level, tesseract::RIL_WORD) && iterator->Next(tesseract::RIL_WORD));
            // The line height given is the same box height in pixels that blankGap used.
            const QString text = cleanLine(QString::fromUtf8(utf8.get()), words, bottom - top);
            if (text.trimmed().isEmpty())
                continue;
            // The box is stored as shares of the image with a bottom-left origin. With a height of
            // 1000, a top of 100 and a bottom of 150 give y 0.85 and height 0.05.
            result.lines.append(TextResult::Line{
                text, confidence,
                QRectF(left / width, 1.0 - bottom / height, (right - left) / width, (bottom - top) / height)});
        } while (iterator->Next(level));
    }
    // The limit is checked on the finished result, so a page with too much text fails as a whole
    // instead of being cut.
    if (OCRExchange::countedTextBytes(result) > OCRExchange::textLimit)
        return fail(RecognitionErrors::make(RecognitionInputError::textTooLarge));
    return result;
}

} // namespace ostrel::TesseractEngine
