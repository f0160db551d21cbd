#include "core/clip/ClipSearch.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

const QString source = QStringLiteral("Safari");

Clip textClip(const QString &text) { return Clip::make(ClipKind::text, text, {}, source); }

TEST(ClipMatches, CaseDiacriticAndWidthInsensitive)
{
    struct Case {
        const char16_t *text;
        const char16_t *query;
        bool matches;
    };
    const Case cases[] = {
        {u"Crème Brûlée", u"creme brulee", true},
        {u"creme brulee", u"CRÈME", true},
        {u"Ｔｏｋｙｏ", u"tokyo", true}, // full-width Latin
        {u"tokyo", u"ＴＯＫＹＯ", true},
        {u"ｶﾀｶﾅ", u"カタカナ", true}, // half-width katakana
        {u"ｶﾞｲﾄﾞ", u"ガイド", true}, // half-width voiced marks
        {u"ガイド", u"カイト", false}, // kana voicing marks are kept
        {u"ありがとう", u"か", false}, // a voiced kana stays one character
        {u"ガ", u"カ", false},
        {u"ﾊﾟﾝ", u"ハ", false},
        {u"ありがとう", u"がと", true}, // decomposed input
        {u"ありがとう", u"がと", true},
        {u"ﾊﾟﾝ", u"パン", true},
        {u"が", u"か", false},
        {u"ひらがな", u"ヒラガナ", false}, // hiragana and katakana differ
        {u"STRASSE", u"straße", true}, // full case folding
        {u"Ǆemal", u"dže", true},
        {u"ﬁle", u"file", true}, // compatibility ligature
        {u"①②", u"12", true},
        {u"İstanbul", u"istanbul", true},
        {u"naïve café", u"NAIVE", true},
        {u"한국어", u"국", true},
        {u"한국어", u"하", false}, // Hangul syllables stay whole
        {u"emoji 😀 here", u"😀", true},
        {u"𝐁𝐨𝐥𝐝", u"bold", true}, // mathematical alphanumerics
        {u"東京の天気", u"東京\u3000天気", true}, // U+3000 separates terms
        {u"東京の天気", u"東京　大阪", false},
        {u"東京の天気", u"", true},
        {u"東京の天気", u" \u3000\n\t", true},
        {u"abc", u"abcd", false},
        {u"e\u0301", u"é", true}, // decomposed and composed
    };
    for (const Case &c : cases) {
        EXPECT_EQ(textClip(QString::fromUtf16(c.text)).matches(QString::fromUtf16(c.query)), c.matches)
            << QString::fromUtf16(c.text).toStdString() << " / " << QString::fromUtf16(c.query).toStdString();
    }
}

TEST(ClipMatches, TermsMayMatchDifferentFields)
{
    Clip clip = textClip(QStringLiteral("meeting notes"));
    clip.tags = {QStringLiteral("work"), QStringLiteral("Q3")};
    clip.name = QStringLiteral("議事録");
    clip.folder = QStringLiteral("仕事");
    EXPECT_TRUE(clip.matches(QStringLiteral("notes q3")));
    EXPECT_TRUE(clip.matches(QStringLiteral("議事録 仕事 safari 文章")));
    EXPECT_TRUE(clip.matches(QStringLiteral("work q3")));
    EXPECT_FALSE(clip.matches(QStringLiteral("notes missing")));
    // The fields are joined with spaces and terms never hold one, so no term
    // can match across two fields.
    EXPECT_FALSE(clip.matches(QStringLiteral("notes議事録")));

    const Clip image = Clip::make(ClipKind::image, QString(), {}, source);
    EXPECT_TRUE(image.matches(QStringLiteral("画像")));
    EXPECT_FALSE(textClip(QStringLiteral("x")).matches(QStringLiteral("画像")));
}

TEST(SearchQuery, SplitsAtUnicodeWhiteSpaceAndFolds)
{
    const SearchQuery query(QString::fromUtf16(u" Ａb\u3000C\u00A0d\u2028e\u0085f "));
    EXPECT_EQ(query.terms(),
              (QStringList{QStringLiteral("ab"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"),
                           QStringLiteral("f")}));
    EXPECT_TRUE(SearchQuery(QStringLiteral("  ")).matchesEverything());
    EXPECT_FALSE(SearchQuery(QStringLiteral("x")).matchesEverything());
}

TEST(SearchFolding, ExpansionsGrowTheOutput)
{
    // Many expanding characters before plain ones: the output outgrows the input.
    QString input;
    QString expected;
    for (int i = 0; i < 50; ++i) {
        input += QString::fromUtf16(u"ß\uFDFA😀Ａ");
        expected += QStringLiteral("ss") + QString::fromUtf16(u"\uFDFA").normalized(QString::NormalizationForm_KD)
            + QString::fromUtf16(u"😀a");
    }
    input += QStringLiteral("ABC");
    expected += QStringLiteral("abc");
    EXPECT_EQ(SearchFolding::fold(input), expected);
    EXPECT_EQ(SearchFolding::fold(QString()), QString());
    EXPECT_EQ(SearchFolding::fold(QString::fromUtf16(u"\u0301\u20DD")), QString()); // marks only
}

// The index of long texts only refuses terms that cannot occur: an indexed and an
// unindexed search text answer every term alike.
TEST(ClipSearchText, IndexAgreesWithPlainSearch)
{
    QRandomGenerator random(20261214);
    // The first alphabet folds to Latin-1 (kept at one byte a unit), the second does
    // not; the third is ASCII (searched in the clip's own text ignoring case), with
    // the characters that differ from a letter only in the case bit; the fourth
    // folds to itself (searched in the clip's own text as it is).
    const QString alphabets[] = {QStringLiteral("abcdeéÅßＡ "), QStringLiteral("abcdeéＡ東京天気 "),
                                 QStringLiteral("abAB@`[{^~z Z"), QStringLiteral("ab東京天気かが ")};
    for (int round = 0; round < 80; ++round) {
        const QString &alphabet = alphabets[round % 4];
        QString text;
        const int length = ClipSearchText::indexThreshold + random.bounded(2000);
        for (int i = 0; i < length; ++i)
            text.append(alphabet[random.bounded(int(alphabet.size()))]);
        const Clip clip = textClip(text);
        const ClipSearchText indexed(clip);
        const ClipSearchText plain(clip, ClipSearchText::Indexing::none);
        ASSERT_TRUE(indexed.isIndexed());
        ASSERT_FALSE(plain.isIndexed());
        for (int q = 0; q < 200; ++q) {
            QString term;
            const int termLength = 1 + random.bounded(7);
            for (int i = 0; i < termLength; ++i)
                term.append(alphabet[random.bounded(int(alphabet.size()) - 1)]);
            const QString folded = SearchFolding::fold(term);
            const bool expected = plain.folded().contains(folded);
            EXPECT_EQ(indexed.contains(folded), expected) << term.toStdString();
            EXPECT_EQ(plain.contains(folded), expected) << term.toStdString();
        }
        EXPECT_FALSE(indexed.contains(u"東京x"));
        // A term at the very end and one spanning the whole text.
        EXPECT_TRUE(indexed.contains(QStringView(indexed.folded()).right(5)));
        EXPECT_TRUE(indexed.contains(indexed.folded()));
        EXPECT_FALSE(indexed.contains(indexed.folded() + QStringLiteral("x")));
    }
}

TEST(ClipSearchText, FindsTermsAtEveryPosition)
{
    // Exercises the many-at-a-time scans and their tails at every alignment.
    for (int length = 3; length <= 48; ++length) {
        for (int position = 0; position + 3 <= length; ++position) {
            QString text(length, QLatin1Char('a'));
            text.replace(position, 3, QStringLiteral("xyz"));
            // Kept texts use the one-byte scan, unkept ones the UTF-16 scan.
            for (auto indexing : {ClipSearchText::Indexing::none, ClipSearchText::Indexing::automatic}) {
                const ClipSearchText search(textClip(text), indexing);
                EXPECT_TRUE(search.contains(u"xyz")) << length << " " << position;
                EXPECT_TRUE(search.contains(u"xy"));
                EXPECT_TRUE(search.contains(u"z"));
                EXPECT_FALSE(search.contains(u"xzy"));
                EXPECT_FALSE(search.contains(u"xy\u0100"));
                // The same text in upper case: only the ASCII scan ignores case.
                const QString upper = text.toUpper();
                const ClipSearchText upperSearch(textClip(upper), indexing);
                EXPECT_TRUE(upperSearch.contains(u"xyz")) << length << " " << position;
                EXPECT_EQ(upperSearch.contains(u"ax"), position > 0);
                EXPECT_EQ(upperSearch.contains(u"za"), position + 3 < length);
                EXPECT_FALSE(upperSearch.contains(u"xzy"));
            }
        }
    }
}

// An ASCII clip text is searched where it is, ignoring ASCII case: the same
// answers as searching its folded copy, whatever the case of either side.
TEST(ClipSearchText, AsciiTextIsSearchedIgnoringCase)
{
    struct Case {
        const char16_t *text;
        const char16_t *query;
        bool matches;
    };
    const Case cases[] = {
        {u"Amber FALCON", u"amber falcon", true},
        {u"amber falcon", u"AMBER Falcon", true},
        {u"xAmBeRx", u"amber", true},
        {u"@[`{", u"`{", true},
        {u"@[", u"`{", false}, // differ from the letters' case only in bit 5
        {u"`{", u"@[", false},
        {u"^~", u"~", true},
        {u"^^", u"~", false},
        {u"A@Z", u"a`z", false},
        {u"a`z", u"A`Z", true},
        {u"Cafe", u"CAFÉ", true}, // diacritics fold away
        {u"abc", u"abc東", false}, // a folded term with a unit beyond ASCII
        {u"omega w", u"ω", false},
        {u"strasse", u"STRAẞE", true}, // folds to ASCII
        {u"kelvin K", u"K", true}, // the Kelvin sign folds to k
        {u"ffi", u"ﬃ", true}, // the ligature folds to ASCII letters
        {u"tm", u"™", true},
        {u"word", u"wordy", false},
        {u"", u"q", false},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString repeated = text + QString(ClipSearchText::indexThreshold, QLatin1Char('.')) + text;
        for (const QString &haystack : {text, repeated}) {
            const Clip clip = textClip(haystack);
            const ClipSearchText search(clip);
            ASSERT_TRUE(search.readsClipText()) << text.toStdString();
            EXPECT_EQ(search.isIndexed(), haystack.size() >= ClipSearchText::indexThreshold);
            const SearchQuery query(QString::fromUtf16(c.query));
            EXPECT_EQ(search.matches(query), c.matches)
                << text.toStdString() << " / " << QString::fromUtf16(c.query).toStdString();
            // The reference: the folded copy of the text searched as it is.
            EXPECT_EQ(ClipSearchText(clip, ClipSearchText::Indexing::none).matches(query), c.matches);
        }
    }
    EXPECT_FALSE(ClipSearchText(textClip(QStringLiteral("Grüße"))).readsClipText());
    EXPECT_FALSE(ClipSearchText(textClip(QStringLiteral("東京 Tokyo"))).readsClipText());
    EXPECT_FALSE(
        ClipSearchText(textClip(QStringLiteral("東京 tokyo")), ClipSearchText::Indexing::none).readsClipText());
    const ClipSearchText itself(textClip(QStringLiteral("東京 tokyo")));
    EXPECT_TRUE(itself.readsClipText());
    EXPECT_TRUE(itself.matches(SearchQuery(QStringLiteral("TOKYO 東京"))));
    EXPECT_FALSE(itself.matches(SearchQuery(QStringLiteral("京都"))));
    // Voiced kana fold to themselves, so such a text is searched where it is too.
    EXPECT_TRUE(ClipSearchText(textClip(QStringLiteral("ありがとう、パン"))).readsClipText());
    EXPECT_EQ(ClipSearchText(textClip(QStringLiteral("Mixed CASE"))).folded(),
              QStringLiteral("mixed case  未分類  safari 文章"));
}

// Texts of many scripts, short and long, held as the store reads them (decoded
// from their record) and as made: every search answers as the plain search of
// the folded text does, for terms taken from the text and random ones.
TEST(ClipSearchText, AgreesWithFoldedSearchInManyScripts)
{
    QRandomGenerator random(20261215);
    const QString alphabets[] = {
        QString::fromUtf16(u"абвгдАБВГДёЁ "), // Cyrillic, with case
        QString::fromUtf16(u"αβγσςΣΑΒ ώ"), // Greek, final sigma
        QString::fromUtf16(u"한국어가나다 "), // Hangul syllables stay whole
        QString::fromUtf16(u"😀😁𝐁𝐨a "), // surrogate pairs
        QString::fromUtf16(u"é̈aA ńÑ"), // combining marks
        QString::fromUtf16(u"ｶﾞｶﾀナ東京 ＡＢ"), // half and full width
        QString::fromUtf16(u"東京天気かが "), // folds to itself
        QStringLiteral("abcXYZ@[ "), // ASCII
        QString::fromUtf16(u"abØ00Ü00") + QChar(0xD800) + QChar(0xDC01), // lone surrogates among pairs
    };
    for (int round = 0; round < 72; ++round) {
        const QString &alphabet = alphabets[round % std::size(alphabets)];
        const int length = round % 2 ? ClipSearchText::indexThreshold + random.bounded(3000) : 1 + random.bounded(300);
        QString text;
        for (int i = 0; i < length; ++i)
            text.append(alphabet[random.bounded(int(alphabet.size()))]);
        const Clip made = textClip(text);
        const Clip stored = *Clip::decode(made.encoded());
        for (const Clip *clip : {&made, &stored}) {
            const ClipSearchText search(*clip);
            const QString reference = ClipSearchText(*clip, ClipSearchText::Indexing::none).folded();
            for (int q = 0; q < 120; ++q) {
                QString term;
                if (q % 2) {
                    const qsizetype from = random.bounded(int(text.size()));
                    term = text.mid(from, 1 + random.bounded(6));
                } else {
                    for (int i = 0, n = 1 + random.bounded(5); i < n; ++i)
                        term.append(alphabet[random.bounded(int(alphabet.size()))]);
                }
                const SearchQuery query(term);
                bool expected = true;
                for (const QString &folded : query.terms())
                    expected = expected && reference.contains(folded);
                EXPECT_EQ(search.matches(query), expected) << round << " " << term.toStdString();
                for (const QString &folded : query.terms())
                    EXPECT_EQ(search.contains(folded), reference.contains(folded)) << round;
            }
        }
    }
}

// The filter of a long text that repeats its pairs and triples (most texts do)
// is far smaller than the text, and still refuses what the text lacks.
TEST(ClipSearchText, FilterFitsWhatTheTextHolds)
{
    QString text;
    const QString words[] = {QStringLiteral("kari "), QStringLiteral("tone "), QStringLiteral("mosu ")};
    QRandomGenerator random(7);
    while (text.size() < 100 * 1024)
        text += words[random.bounded(3)];
    const ClipSearchText search(textClip(text));
    ASSERT_TRUE(search.isIndexed());
    EXPECT_LT(search.memoryBytes(), 4 * 1024);
    EXPECT_TRUE(search.contains(u"one mo"));
    EXPECT_FALSE(search.contains(u"falcon"));
    EXPECT_FALSE(search.contains(u"kk"));
}

// Texts of a small alphabet (made of a few syllables, as generated or coded texts
// are) hold nearly every pair and triple of a word; "amber" and "falcon" each
// have a single triple ("amb", "alc") that these texts never hold. The filter
// must refuse that one key in nearly every text, or a search reads most long
// texts in full; whether the text or a short text is ASCII or UTF-16 is alike.
TEST(ClipSearchText, FilterRefusesATermLackingOneTripleInNearlyEveryText)
{
    const QStringList syllables
        = QStringLiteral("ka ri to ne mo su la vi pe da go ru shi en ar ol im ux be co fa").split(QLatin1Char(' '));
    QRandomGenerator random(20261214);
    constexpr int texts = 300;
    int admitted[2] = {0, 0};
    for (int n = 0; n < texts; ++n) {
        QString text = n % 2 ? QStringLiteral("東京 ") : QString();
        while (text.size() < 4 * ClipSearchText::indexThreshold) {
            for (int syllable = random.bounded(1, 5); syllable > 0; --syllable)
                text += syllables[random.bounded(int(syllables.size()))];
            text += QLatin1Char(' ');
        }
        const ClipSearchText search(textClip(text));
        ASSERT_TRUE(search.isIndexed());
        ASSERT_TRUE(search.mayContain(u"imbe")); // its keys all pass
        ASSERT_TRUE(search.mayContain(u"olco"));
        admitted[0] += search.mayContain(u"amber") ? 1 : 0;
        admitted[1] += search.mayContain(u"falcon") ? 1 : 0;
        EXPECT_FALSE(search.matches(SearchQuery(QStringLiteral("Amber falcon"))));
    }
    // A key the text lacks passes in under 1 % of texts; a filter of one bit per
    // key at one bit in eight set lets through about 10 %.
    EXPECT_LE(admitted[0], texts * 3 / 100);
    EXPECT_LE(admitted[1], texts * 3 / 100);
}

TEST(ClipSearchIndex, CachesAndRebuildsOnChange)
{
    ClipSearchIndex index;
    Clip clip = textClip(QStringLiteral("alpha"));
    const SearchQuery alpha(QStringLiteral("ALPHA"));
    const SearchQuery beta(QStringLiteral("beta"));
    EXPECT_TRUE(index.matches(clip, alpha));
    const ClipSearchText *first = &index.searchText(clip);
    EXPECT_EQ(&index.searchText(clip), first); // reused

    const auto held = index.sharedSearchText(clip);
    clip.tags = {QStringLiteral("beta")};
    EXPECT_TRUE(index.matches(clip, beta));
    EXPECT_FALSE(held->matches(beta)); // a held text outlives its rebuild, unchanged
    clip.tags.clear();
    clip.text = QStringLiteral("gamma");
    EXPECT_FALSE(index.matches(clip, alpha));
    clip.kind = ClipKind::image;
    EXPECT_TRUE(index.matches(clip, SearchQuery(QStringLiteral("画像"))));

    const Clip other = textClip(QStringLiteral("other"));
    index.searchText(other);
    EXPECT_EQ(index.size(), 2);
    index.retainOnly({other});
    EXPECT_EQ(index.size(), 1);
}

} // namespace
} // namespace ostrel
