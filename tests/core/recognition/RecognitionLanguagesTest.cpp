/*
 * Checks how recognition languages are picked and how model names map to language identifiers. A
 * case table feeds RecognitionLanguages::choose requested, supported and preferred lists, then
 * compares the chosen list or the unsupportedLanguage error. A second test checks the
 * model-to-identifier table in both directions and the filtering of installed model names.
 */
#include "core/recognition/RecognitionLanguages.h"
#include "core/recognition/RecognitionErrors.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// Builds a QStringList from C string literals, reading each one as Latin-1, so the case table
// stays short.
QStringList list(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result.append(QString::fromLatin1(item));
    return result;
}

TEST(RecognitionLanguages, Choice)
{
    struct Case {
        QStringList requested, supported, preferred;
        std::optional<QStringList> expected; // none: unsupportedLanguage
    };
    // A request whose entries are all supported comes back as given, with order and duplicates
    // kept. "en" does not match "en-US", and any request against an empty supported list fails.
    // With nothing requested, the result is drawn from the supported list and the preferences; an
    // empty supported list then gives an empty list, not an error.
    const Case cases[] = {
        {list({"en-US"}), list({"en-US"}), {}, list({"en-US"})},
        {list({"en-US", "ja-JP", "en-US"}), list({"ja-JP", "en-US"}), {}, list({"en-US", "ja-JP", "en-US"})},
        {list({"xx-YY"}), list({"en-US"}), {}, std::nullopt},
        {list({"en"}), list({"en-US"}), {}, std::nullopt},
        {list({"en-US"}), {}, {}, std::nullopt},
        {{}, list({"en-US", "fr-FR", "ja-JP"}), list({"fr-CA"}), list({"ja-JP", "en-US", "fr-FR"})},
        {{},
         list({"ja-JP", "en-US", "de-DE", "it-IT"}),
         list({"de-DE", "it-IT", "es-ES"}),
         list({"ja-JP", "en-US", "de-DE"})},
        {{}, list({"zh-Hans", "zh-Hant"}), list({"ko-KR"}), list({"zh-Hans"})},
        {{}, list({"zh-Hans"}), list({"ko-KR"}), list({"zh-Hans"})},
        {{}, {}, list({"ko-KR"}), QStringList{}},
        {{}, list({"en-GB", "en-US"}), {}, list({"en-US"})},
        {{}, list({"en-GB"}), list({"en"}), list({"en-GB"})},
        {{}, list({"-", "x"}), list({"--"}), list({"-"})},
    };
    for (const Case &c : cases) {
        const Result<QStringList> chosen = RecognitionLanguages::choose(c.requested, c.supported, c.preferred);
        if (c.expected) {
            ASSERT_TRUE(chosen.has_value()) << c.supported.join(u',').toStdString();
            EXPECT_EQ(*chosen, *c.expected) << c.supported.join(u',').toStdString();
        } else {
            EXPECT_EQ(chosen.error(), RecognitionErrors::make(RecognitionInputError::unsupportedLanguage))
                << c.requested.join(u',').toStdString();
        }
    }
}

TEST(RecognitionLanguages, ModelTable)
{
    EXPECT_EQ(RecognitionLanguages::identifierForModel(QStringLiteral("eng")), QStringLiteral("en-US"));
    EXPECT_EQ(RecognitionLanguages::identifierForModel(QStringLiteral("jpn")), QStringLiteral("ja-JP"));
    EXPECT_EQ(RecognitionLanguages::identifierForModel(QStringLiteral("osd")), std::nullopt);
    EXPECT_EQ(RecognitionLanguages::modelForIdentifier(QStringLiteral("ja-JP")), QStringLiteral("jpn"));
    // Only the full identifier maps back to a model; the bare "ja" gives none.
    EXPECT_EQ(RecognitionLanguages::modelForIdentifier(QStringLiteral("ja")), std::nullopt);
    // Names without an identifier ("osd", "equ") are dropped, and the repeated "jpn" appears once,
    // in first-seen order.
    EXPECT_EQ(RecognitionLanguages::supportedIdentifiers(list({"osd", "jpn", "eng", "jpn", "equ"})),
              list({"ja-JP", "en-US"}));
}

} // namespace
} // namespace ostrel::test
