#pragma once

#include "core/common/Error.h"
#include "core/recognition/RecognitionImage.h"
#include "core/recognition/TextResult.h"

#include <QString>
#include <QStringList>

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

// The line text as the engine gives it, made ready: the engine's line break
// removed, and the spaces it puts between two characters of Japanese (or
// Chinese) writing dropped; other spaces stay.
QString cleanLine(const QString &text);

} // namespace ostrel::TesseractEngine
