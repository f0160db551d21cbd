#pragma once

#include "core/common/Error.h"

#include <QString>
#include <QStringList>

#include <optional>

// The recognition languages: the table between the engine's model names
// (Tesseract's traineddata files, "jpn", "eng", …) and BCP-47 identifiers, and
// the choice of the languages a recognition runs with.
namespace ostrel::RecognitionLanguages {

// The BCP-47 identifier of an engine model name ("jpn" → "ja-JP"); none for a
// model the table does not know (such as "osd").
std::optional<QString> identifierForModel(const QString &model);
// The engine model name of a BCP-47 identifier ("en-US" → "eng"); none when no
// model serves it.
std::optional<QString> modelForIdentifier(const QString &identifier);
// The supported identifiers of the installed model names, in the order given,
// each once.
QStringList supportedIdentifiers(const QStringList &models);

// The languages to set on a recognition:
// - requested not empty: each must equal a supported identifier, otherwise (and
//   when nothing is supported) unsupportedLanguage; the list is returned as it is;
// - requested empty: up to three picks from the candidates "ja-JP", "en-US",
//   then the preferred identifiers, each matched exactly or else by its primary
//   subtag against the supported list; no pick gives the supported list itself
//   when it has at most one entry, else its first entry.
Result<QStringList> choose(const QStringList &requested, const QStringList &supported, const QStringList &preferred);

} // namespace ostrel::RecognitionLanguages
