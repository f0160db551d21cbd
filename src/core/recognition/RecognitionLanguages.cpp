/*
 * Maps Tesseract model names to BCP-47 identifiers through one fixed table searched linearly in
 * either direction, and picks the identifiers a recognition runs with. supportedIdentifiers turns
 * the installed models into the supported list that choose works from. choose either checks an
 * explicit request against that list or builds a default from Japanese, English and the preferred
 * identifiers.
 */
#include "core/recognition/RecognitionLanguages.h"

#include "core/recognition/RecognitionErrors.h"

#include <array>
#include <utility>

namespace ostrel::RecognitionLanguages {

namespace {

// One table row: the model name and its identifier, both Latin-1 literals.
struct Entry {
    const char *model;
    const char *identifier;
};

// Tesseract's model names of the languages we name, with the identifier of each.
constexpr std::array table{
    Entry{"eng", "en-US"}, Entry{"jpn", "ja-JP"}, Entry{"chi_sim", "zh-Hans"}, Entry{"chi_tra", "zh-Hant"},
    Entry{"kor", "ko-KR"}, Entry{"fra", "fr-FR"}, Entry{"deu", "de-DE"},       Entry{"ita", "it-IT"},
    Entry{"spa", "es-ES"}, Entry{"por", "pt-BR"}, Entry{"rus", "ru-RU"},       Entry{"ukr", "uk-UA"},
    Entry{"vie", "vi-VN"}, Entry{"tha", "th-TH"}, Entry{"ara", "ar-SA"},       Entry{"nld", "nl-NL"},
    Entry{"pol", "pl-PL"}, Entry{"swe", "sv-SE"}, Entry{"dan", "da-DK"},       Entry{"nor", "nb-NO"},
    Entry{"tur", "tr-TR"}, Entry{"ind", "id-ID"}, Entry{"msa", "ms-MY"},       Entry{"ces", "cs-CZ"},
    Entry{"heb", "he-IL"}, Entry{"hin", "hi-IN"}, Entry{"ell", "el-GR"},       Entry{"fin", "fi-FI"},
};

// The first non-empty piece of the identifier split at "-", or an empty string.
QString primarySubtag(const QString &identifier)
{
    // SkipEmptyParts drops leading dashes, so "-fr-FR" gives "fr" and an empty identifier gives an
    // empty string.
    const QStringList pieces = identifier.split(u'-', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

} // namespace

std::optional<QString> identifierForModel(const QString &model)
{
    for (const Entry &entry : table)
        if (model == QLatin1String(entry.model))
            return QString::fromLatin1(entry.identifier);
    return std::nullopt;
}

std::optional<QString> modelForIdentifier(const QString &identifier)
{
    for (const Entry &entry : table)
        if (identifier == QLatin1String(entry.identifier))
            return QString::fromLatin1(entry.model);
    return std::nullopt;
}

QStringList supportedIdentifiers(const QStringList &models)
{
    QStringList result;
    for (const QString &model : models) {
        const std::optional<QString> identifier = identifierForModel(model);
        // Unknown models such as "osd" are skipped, and a repeated identifier keeps its first
        // position.
        if (identifier && !result.contains(*identifier))
            result.append(*identifier);
    }
    return result;
}

Result<QStringList> choose(const QStringList &requested, const QStringList &supported, const QStringList &preferred)
{
    if (!requested.isEmpty()) {
        // With nothing supported, every non-empty request fails.
        if (supported.isEmpty())
            return fail(RecognitionErrors::make(RecognitionInputError::unsupportedLanguage));
        for (const QString &identifier : requested)
            if (!supported.contains(identifier))
                return fail(RecognitionErrors::make(RecognitionInputError::unsupportedLanguage));
        // The request comes back in its own order, with any duplicates kept.
        return requested;
    }
    QStringList candidates{QStringLiteral("ja-JP"), QStringLiteral("en-US")};
    candidates.append(preferred);
    QStringList result;
    for (const QString &candidate : std::as_const(candidates)) {
        // At most three picks are kept. For example, supported {"ja-JP","en-US","fr-CA"} with
        // preferred {"fr-FR","de-DE"} gives ja-JP and en-US exactly, then fr-CA through the "fr"
        // subtag of fr-FR; de-DE is never examined.
        if (result.size() >= 3)
            break;
        std::optional<QString> pick;
        if (supported.contains(candidate)) {
            pick = candidate;
        } else {
            const QString primary = primarySubtag(candidate);
            for (const QString &identifier : supported) {
                // The first supported identifier with the same primary subtag wins, so the order
                // of the supported list decides between regional variants.
                if (primarySubtag(identifier) == primary) {
                    pick = identifier;
                    break;
                }
            }
        }
        if (pick && !result.contains(*pick))
            result.append(*pick);
    }
    if (!result.isEmpty())
        return result;
    if (supported.size() <= 1)
        return supported;
    return QStringList{supported.first()};
}

} // namespace ostrel::RecognitionLanguages
