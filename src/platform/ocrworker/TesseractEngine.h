#pragma once

#include "core/common/Error.h"
#include "core/recognition/RecognitionImage.h"
#include "core/recognition/TextResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ostrel::TesseractEngine {

// The revision reported with every result: Tesseract has no request revisions,
// so the value is fixed.
constexpr int revision = 3;

// The folder of the installed models: $TESSDATA_PREFIX when set, otherwise
// Debian's folder of Tesseract 5.
QString modelDirectory();
// The BCP-47 identifiers of the installed models the language table knows.
QStringList supportedLanguages(const QString &directory);

// The lines of text of the image, drawn over white first. `languages` empty:
// the default choice (Japanese, English, then the system's preferred
// languages, as installed). Errors: imageTooLarge, unsupportedLanguage,
// textTooLarge, unreadableImage, recognitionFailed when the engine cannot start.
Result<TextResult> inspectText(const RecognitionImage &image, bool correction, const QStringList &languages);

// One word of a line as the engine read it, with the blank width (pixels) the
// picture shows between it and the word before; none when it could not be
// measured (and for the first word).
struct LineWord {
    QString text;
    std::optional<int> gapBefore;
};

// Below this share of the line's height, a gap between two characters of
// Japanese (or Chinese) writing is the engine's word break, not a space.
constexpr double spaceShare = 0.28;

// The line text as the engine gives it, made ready: its line break removed,
// and each run of spaces it puts between two words dropped where the picture
// shows no space there:
// - between two characters of Japanese (or Chinese) writing, when the gap
//   before the following word is below spaceShare of the line height, or
//   either character is a punctuation mark of that writing ("、", "。", "「",
//   "」", "・"...), whose own blank half is no space whatever its width;
// - between that writing and a punctuation mark: one of its own, or one of
//   the ASCII marks ( ) ! ? : , . the engine gives for "（", "）", "！", "？",
//   "：", "，", "．" ("から (第2" → "から(第2");
// - between such a mark and a digit, when the mark's other side is that
//   writing ("価格 : 1,200" → "価格:1,200").
// The marks themselves stay as the engine read them. Spaces elsewhere (Latin
// text, "Hello, world (test)"), and those whose gap is unknown beside other
// characters, stay.
QString cleanLine(const QString &text, const QList<LineWord> &words, int lineHeight);

// The width of the blank run the picture shows between two words: the run of
// blank columns (no ink on the line's rows) nearest the middle of the two
// boxes' facing edges, looked for up to a quarter of the line height beyond
// them, and followed to its ends; 0 when there is none. The engine's boxes of
// Japanese characters are often cut short or overlap, so the picture, not the
// boxes, gives the width.
int blankGap(const std::function<bool(int x)> &blankColumn, int width, int leftWordRight, int rightWordLeft,
             int lineHeight);

} // namespace ostrel::TesseractEngine
