#include "core/clip/ClipSearch.h"

#include "core/common/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel {

// ---------------------------------------------------------------- folding

namespace {

bool hasLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

bool isHangulSyllable(UChar32 c) { return c >= 0xAC00 && c <= 0xD7A3; }

bool isDroppedMark(UChar32 c)
{
    if (c == 0x3099 || c == 0x309A) // kana voicing marks change the word, keep them
        return false;
    const auto type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// Compatibility decomposition without the dropped marks.
icu::UnicodeString decomposeAndStrip(const icu::UnicodeString &input, const icu::Normalizer2 *nfkd)
{
    icu::UnicodeString output;
    for (int32_t i = 0; i < input.length();) {
        const UChar32 c = input.char32At(i);
        i += U16_LENGTH(c);
        icu::UnicodeString decomposed;
        if (isHangulSyllable(c) || !nfkd->getDecomposition(c, decomposed))
            decomposed.setTo(c);
        for (int32_t j = 0; j < decomposed.length();) {
            const UChar32 d = decomposed.char32At(j);
            j += U16_LENGTH(d);
            if (!isDroppedMark(d))
                output.append(d);
        }
    }
    return output;
}

icu::UnicodeString foldCodePoint(UChar32 c)
{
    static const icu::Normalizer2 *nfkd = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::Normalizer2::getNFKDInstance(status);
    }();
    if (!nfkd)
        return icu::UnicodeString(c).foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString folded = decomposeAndStrip(icu::UnicodeString(c), nfkd);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can produce decomposable characters (U+0130 gives i and a dot).
    return decomposeAndStrip(folded, nfkd);
}

// The folding of every BMP code point, built once (about 10 ms).
struct FoldTable {
    struct Entry {
        std::uint32_t value = 0; // the one unit, or an offset into `expansions`
        std::uint16_t length = 0;
    };
    std::vector<Entry> bmp = std::vector<Entry>(0x10000);
    std::vector<char16_t> expansions;
    // Kana followed by a voicing mark (U+3099, U+309A) composed into one
    // character, or 0: folding keeps "が" whole, whether it came composed,
    // decomposed or half-width, so "か" does not find it.
    static constexpr char16_t kanaFirst = 0x3040, kanaLast = 0x30FF;
    std::array<char16_t, 2 * (kanaLast - kanaFirst + 1)> voiced{};

    char16_t composed(char16_t base, char16_t mark) const
    {
        if (base < kanaFirst || base > kanaLast)
            return 0;
        return voiced[std::size_t(base - kanaFirst) * 2 + (mark == 0x309A ? 1 : 0)];
    }

    FoldTable()
    {
        UErrorCode status = U_ZERO_ERROR;
        if (const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status); nfc && U_SUCCESS(status)) {
            for (UChar32 c = kanaFirst; c <= kanaLast; ++c) {
                for (const UChar32 mark : {0x3099, 0x309A}) {
                    const UChar32 both = nfc->composePair(c, mark);
                    if (both > 0 && both <= 0xFFFF)
                        voiced[std::size_t(c - kanaFirst) * 2 + (mark == 0x309A ? 1 : 0)] = char16_t(both);
                }
            }
        }
        for (UChar32 c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                bmp[c] = {std::uint32_t(c), 1};
                continue;
            }
            const icu::UnicodeString folded = foldCodePoint(c);
            const auto length = std::uint16_t(folded.length());
            if (length == 1) {
                bmp[c] = {folded.charAt(0), 1};
            } else {
                bmp[c] = {std::uint32_t(expansions.size()), length};
                for (int32_t i = 0; i < folded.length(); ++i)
                    expansions.push_back(folded.charAt(i));
            }
        }
    }
};

const FoldTable &foldTable()
{
    static const FoldTable table;
    return table;
}

// Appends the folding of `input` to the first `n` units of `out`, whose size
// serves as its capacity and grows as needed.
void foldInto(QStringView input, QString &out, qsizetype &n)
{
    const qsizetype size = input.size();
    const char16_t *in = input.utf16();
    qsizetype capacity = out.size();
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    const FoldTable *table = nullptr;
    // Room for `extra` units now plus one unit for each input unit from `next`
    // on, so single-unit writes need no check.
    auto ensure = [&](qsizetype extra, qsizetype next) {
        extra += size - next;
        if (n + extra > capacity) {
            capacity = std::max(capacity * 2, n + extra);
            out.resize(capacity);
            o = reinterpret_cast<char16_t *>(out.data());
        }
    };
    ensure(0, 0);
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = in[i];
        if (u < 0x80) {
            o[n++] = (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
            continue;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
            const UChar32 c = UChar32(QChar::surrogateToUcs4(u, in[i + 1]));
            ++i;
            const icu::UnicodeString folded = foldCodePoint(c);
            ensure(folded.length(), i + 1);
            for (int32_t k = 0; k < folded.length(); ++k)
                o[n++] = folded.charAt(k);
            continue;
        }
        if (!table)
            table = &foldTable();
        const FoldTable::Entry entry = table->bmp[u];
        if (entry.length == 1) {
            o[n++] = char16_t(entry.value);
        } else if (entry.length > 1) {
            ensure(entry.length, i + 1);
            std::memcpy(o + n, table->expansions.data() + entry.value, entry.length * sizeof(char16_t));
            n += entry.length;
        }
        if (n >= 2 && (o[n - 1] == 0x3099 || o[n - 1] == 0x309A)) {
            if (const char16_t both = table->composed(o[n - 2], o[n - 1])) {
                o[n - 2] = both;
                --n;
            }
        }
    }
}

} // namespace

QString SearchFolding::fold(QStringView input)
{
    QString out(input.size(), Qt::Uninitialized);
    qsizetype n = 0;
    foldInto(input, out, n);
    out.resize(n);
    return out;
}

SearchQuery::SearchQuery(const QString &query)
{
    for (const QString &term : text::splitAtWhiteSpace(query)) {
        foldedTerms.append(SearchFolding::fold(term));
        m_utf8Terms.append(utf8Of(foldedTerms.last()));
    }
}

SearchQuery::Utf8Term SearchQuery::utf8Of(QStringView foldedTerm)
{
    return {foldedTerm.toUtf8(), !hasLoneSurrogate(foldedTerm)};
}

// ---------------------------------------------------------------- search text

namespace {

// The folded fields after the text, each preceded by a single space: name,
// folder, the tags joined with spaces, source and the kind's label.
QString foldedMeta(const Clip &clip)
{
    const QString label = ClipKinds::label(clip.kind);
    qsizetype total = clip.name.size() + clip.folder.size() + clip.source.size() + label.size() + 5;
    for (const QString &tag : clip.tags)
        total += tag.size() + 1;
    QString out(total, Qt::Uninitialized);
    qsizetype n = 0;
    const QStringView space = u" ";
    for (const QString *field : {&clip.name, &clip.folder}) {
        foldInto(space, out, n);
        foldInto(*field, out, n);
    }
    foldInto(space, out, n);
    for (qsizetype i = 0; i < clip.tags.size(); ++i) {
        if (i > 0)
            foldInto(space, out, n);
        foldInto(clip.tags[i], out, n);
    }
    for (const QString *field : {&clip.source, &label}) {
        foldInto(space, out, n);
        foldInto(*field, out, n);
    }
    out.resize(n);
    return out;
}

// Keys of the pairs and triples of UTF-16 units (distinct tags keep them apart).
constexpr std::uint64_t pairKey(char16_t a, char16_t b)
{
    return (std::uint64_t(1) << 48) | (std::uint64_t(a) << 16) | b;
}
constexpr std::uint64_t tripleKey(char16_t a, char16_t b, char16_t c)
{
    return (std::uint64_t(2) << 48) | (std::uint64_t(a) << 32) | (std::uint64_t(b) << 16) | c;
}

// A key's place in a filter of 2^bits bits: four bits of one 64-bit word. The
// word is the top bits of the key's hash (so halving a filter, which joins
// neighbouring words, keeps every key), the four bits come from its low bits.
struct KeyBits {
    std::size_t word;
    std::uint64_t mask;
};

inline KeyBits keyBits(std::uint64_t key, int bits)
{
    // Two multiplicative hashes, whose top bits are well mixed.
    const std::uint64_t word = key * 0x9E3779B97F4A7C15ull, in = (key * 0xD6E8FEB86659FD93ull) >> 40;
    const std::uint64_t one = 1;
    return {std::size_t(word >> (64 - (bits - 6))),
            (one << (in & 63)) | (one << ((in >> 6) & 63)) | (one << ((in >> 12) & 63)) | (one << (in >> 18))};
}

bool testKey(const std::vector<std::uint64_t> &filter, int bits, std::uint64_t key)
{
    const KeyBits place = keyBits(key, bits);
    return (filter[place.word] & place.mask) == place.mask;
}

inline char16_t asciiLower(char16_t u) { return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u; }

std::size_t setBits(const std::vector<std::uint64_t> &filter)
{
    std::size_t count = 0;
    for (const std::uint64_t word : filter)
        count += std::size_t(__builtin_popcountll(word));
    return count;
}

// A Bloom filter of the text's pairs and triples (four bits of one word a key,
// see keyBits), so a term whose pair or triple the text lacks is refused without
// reading the text, except for the few whose bits all collide. It is built with
// about two bits per unit of text (at most 256 KiB) and then halved while at most
// 5 bits in 16 stay set, so a key the text lacks passes in about 1 % of texts:
// texts of a small alphabet lack few keys of a term, often a single triple, so
// that one must be refused reliably. Halving joins neighbouring words and keeps
// every key. Most texts repeat their pairs and triples, so the filter ends far
// smaller than the text. `Lower` builds it over the ASCII lower case of the text
// (its folding when the text is all ASCII). Unit is char16_t
// (UTF-16 text) or char (ASCII text: the same units).
template <bool Lower = false, typename Unit>
std::vector<std::uint64_t> buildFilter(const Unit *t, qsizetype size, int &bits)
{
    bits = 14;
    while (bits < 21 && (qsizetype(1) << bits) < size * 2)
        ++bits;
    std::vector<std::uint64_t> filter(std::size_t(1) << (bits - 6), 0);
    auto set = [&](std::uint64_t key) {
        const KeyBits place = keyBits(key, bits);
        filter[place.word] |= place.mask;
    };
    auto unit = [t](qsizetype i) {
        const auto u = char16_t(static_cast<std::make_unsigned_t<Unit>>(t[i]));
        if constexpr (Lower)
            return asciiLower(u);
        else
            return u;
    };
    for (qsizetype i = 0; i + 2 < size; ++i) {
        set(pairKey(unit(i), unit(i + 1)));
        set(tripleKey(unit(i), unit(i + 1), unit(i + 2)));
    }
    if (size >= 2)
        set(pairKey(unit(size - 2), unit(size - 1)));
    constexpr int minimumBits = 9;
    // At most `setShare` sixteenths of the bits set.
    constexpr std::size_t setShare = 5;
    // Halving leaves at least half the bits set, so only a filter this sparse can halve.
    std::size_t count = setBits(filter);
    while (bits > minimumBits && count * 8 <= setShare * (std::size_t(1) << (bits - 1))) {
        std::vector<std::uint64_t> half(filter.size() / 2);
        for (std::size_t w = 0; w < half.size(); ++w)
            half[w] = filter[2 * w] | filter[2 * w + 1];
        const std::size_t halfCount = setBits(half);
        if (halfCount * 16 > setShare * (std::size_t(1) << (bits - 1)))
            break;
        filter = std::move(half);
        count = halfCount;
        --bits;
    }
    filter.shrink_to_fit();
    return filter;
}

// Index of the first occurrence of the needle in the haystack, or -1. Unit is
// char16_t (UTF-16 text) or char (Latin-1 text).
template <typename Unit>
qsizetype findUnits(const Unit *h, qsizetype n, const Unit *p, qsizetype m)
{
    if (m == 0)
        return 0;
    if (m > n)
        return -1;
    if (m == 1) {
        if constexpr (sizeof(Unit) == 1) {
            const void *found = std::memchr(h, p[0], std::size_t(n));
            return found ? static_cast<const Unit *>(found) - h : -1;
        } else {
            return QStringView(h, n).indexOf(QChar(p[0]));
        }
    }
    const qsizetype end = n - m + 1; // candidate positions are [0, end)
    const std::size_t middle = std::size_t(m - 2) * sizeof(Unit);
    qsizetype i = 0;
#if defined(__SSE2__)
    // Compare the first and the last unit of the needle at 16 bytes' worth of
    // positions at once; only positions where both agree are compared in full.
    constexpr qsizetype lanes = 16 / sizeof(Unit);
    const __m128i first = sizeof(Unit) == 1 ? _mm_set1_epi8(char(p[0])) : _mm_set1_epi16(short(p[0]));
    const __m128i last = sizeof(Unit) == 1 ? _mm_set1_epi8(char(p[m - 1])) : _mm_set1_epi16(short(p[m - 1]));
    for (; i + lanes <= end; i += lanes) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + m - 1));
        const __m128i equal = sizeof(Unit) == 1 ? _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))
                                                : _mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last));
        unsigned mask = unsigned(_mm_movemask_epi8(equal));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            const qsizetype position = i + bit / qsizetype(sizeof(Unit));
            if (std::memcmp(h + position + 1, p + 1, middle) == 0)
                return position;
            mask &= ~((sizeof(Unit) == 1 ? 1u : 3u) << bit);
        }
    }
#endif
    for (; i < end; ++i) {
        if (h[i] == p[0] && h[i + m - 1] == p[m - 1] && std::memcmp(h + i + 1, p + 1, middle) == 0)
            return i;
    }
    return -1;
}

// Index of the first occurrence of the needle in the ASCII haystack compared
// ignoring ASCII case, or -1. The needle is ASCII without upper-case letters (a
// folded term), so a position matches when the haystack's lower case equals it.
// Unit is char16_t (UTF-16 text) or char (the UTF-8 of an ASCII text).
template <typename Unit>
qsizetype findIgnoringAsciiCase(const Unit *h, qsizetype n, const Unit *p, qsizetype m)
{
    if (m == 0)
        return 0;
    if (m > n)
        return -1;
    auto lower = [](Unit u) { return (u >= 'A' && u <= 'Z') ? Unit(u + 32) : u; };
    auto isLetter = [](Unit u) { return u >= 'a' && u <= 'z'; };
    auto rest = [&](qsizetype position) {
        for (qsizetype k = 1; k + 1 < m; ++k) {
            if (lower(h[position + k]) != p[k])
                return false;
        }
        return true;
    };
    const qsizetype end = n - m + 1; // candidate positions are [0, end)
    qsizetype i = 0;
#if defined(__SSE2__)
    // The first and the last unit of the needle at 16 bytes' worth of positions
    // at once. A letter is compared with bit 5 set on the haystack's side, which
    // maps just its upper case onto it (the haystack is ASCII).
    constexpr bool bytes = sizeof(Unit) == 1;
    constexpr qsizetype lanes = 16 / sizeof(Unit);
    const __m128i first = bytes ? _mm_set1_epi8(char(p[0])) : _mm_set1_epi16(short(p[0]));
    const __m128i last = bytes ? _mm_set1_epi8(char(p[m - 1])) : _mm_set1_epi16(short(p[m - 1]));
    const char firstBit = isLetter(p[0]) ? 0x20 : 0, lastBit = isLetter(p[m - 1]) ? 0x20 : 0;
    const __m128i firstCase = bytes ? _mm_set1_epi8(firstBit) : _mm_set1_epi16(firstBit);
    const __m128i lastCase = bytes ? _mm_set1_epi8(lastBit) : _mm_set1_epi16(lastBit);
    for (; i + lanes <= end; i += lanes) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i)), firstCase);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + m - 1)), lastCase);
        const __m128i equal = bytes ? _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))
                                    : _mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last));
        unsigned mask = unsigned(_mm_movemask_epi8(equal));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            const qsizetype position = i + bit / qsizetype(sizeof(Unit));
            if (rest(position))
                return position;
            mask &= ~((bytes ? 1u : 3u) << bit);
        }
    }
#endif
    for (; i < end; ++i) {
        if (lower(h[i]) == p[0] && lower(h[i + m - 1]) == p[m - 1] && rest(i))
            return i;
    }
    return -1;
}

bool fitsLatin1(QStringView text)
{
    char16_t any = 0;
    for (const QChar c : text)
        any |= c.unicode();
    if (any < 0x100)
        return true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x100)
            return false;
    }
    return true;
}

bool sameString(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

ClipSearchText::ClipSearchText(const Clip &clip, Indexing indexing)
    : meta(foldedMeta(clip)), kind(clip.kind), clipText(clip.text),
      sourceText(clip.text.isEmpty() ? ClipText(clip.shownText()) : clip.text), name(clip.name), folder(clip.folder),
      source(clip.source), tags(clip.tags)
{
    const bool automatic = indexing == Indexing::automatic;
    // An ASCII text folds to its ASCII lower case: search the clip's own bytes.
    if (automatic && !sourceText.isHeldAsUtf16()) {
        const QByteArray bytes = sourceText.utf8();
        if (utf8::isAscii(bytes)) {
            isAscii = true;
            if (bytes.size() >= indexThreshold)
                filter = buildFilter<true>(bytes.constData(), bytes.size(), filterBits);
            return;
        }
    }
    const QString text = sourceText.toString();
    QString body = SearchFolding::fold(text);
    if (automatic && body.size() >= indexThreshold)
        filter = buildFilter(body.utf16(), body.size(), filterBits);
    // A text its folding leaves as it is (most Japanese) is searched where it is.
    if (automatic && body == text) {
        foldsToItself = true;
        return;
    }
    // Most texts fold to Latin-1 (ASCII above all): keep those at one byte a unit.
    if (automatic && fitsLatin1(body)) {
        latin1 = body.toLatin1();
        isLatin1 = true;
    } else {
        utf16 = std::move(body);
    }
}

QString ClipSearchText::folded() const
{
    if (isAscii)
        return SearchFolding::fold(sourceText.toString()) + meta;
    if (foldsToItself)
        return sourceText.toString() + meta;
    return (isLatin1 ? QString::fromLatin1(latin1) : utf16) + meta;
}

bool ClipSearchText::mayContain(QStringView term) const
{
    if (filter.empty() || term.size() < 2)
        return true;
    const char16_t *t = term.utf16();
    for (qsizetype i = 0; i + 1 < term.size(); ++i) {
        if (!testKey(filter, filterBits, pairKey(t[i], t[i + 1])))
            return false;
        if (i + 2 < term.size() && !testKey(filter, filterBits, tripleKey(t[i], t[i + 1], t[i + 2])))
            return false;
    }
    return true;
}

bool ClipSearchText::contains(QStringView foldedTerm) const
{
    if (!isAscii && !(foldsToItself && !sourceText.isHeldAsUtf16()))
        return containsTerm(foldedTerm, nullptr);
    const SearchQuery::Utf8Term term = SearchQuery::utf8Of(foldedTerm);
    return containsTerm(foldedTerm, &term);
}

bool ClipSearchText::containsTerm(QStringView foldedTerm, const SearchQuery::Utf8Term *term) const
{
    if (foldedTerm.isEmpty())
        return true;
    // Terms hold no white space, but folding can make one (U+00A8 gives a space
    // and a dropped mark); such a term may span fields, so search the whole.
    if (foldedTerm.contains(u' ')) {
        const QString whole = folded();
        return findUnits(reinterpret_cast<const char16_t *>(whole.constData()), whole.size(), foldedTerm.utf16(),
                         foldedTerm.size())
            >= 0;
    }
    if (findUnits(reinterpret_cast<const char16_t *>(meta.constData()), meta.size(), foldedTerm.utf16(),
                  foldedTerm.size())
        >= 0)
        return true;
    if (!mayContain(foldedTerm))
        return false;
    const QByteArray text = sourceText.utf8();
    if (isAscii) {
        // Folded ASCII text is ASCII without upper-case letters: a term with any
        // other unit is not in it (its UTF-8 is then as long as it is).
        const bool foldedAscii = std::all_of(foldedTerm.begin(), foldedTerm.end(), [](QChar c) {
            return c.unicode() < 0x80 && !(c.unicode() >= u'A' && c.unicode() <= u'Z');
        });
        if (!foldedAscii)
            return false;
        return findIgnoringAsciiCase(text.constData(), text.size(), term->bytes.constData(), term->bytes.size()) >= 0;
    }
    if (isLatin1) {
        if (!fitsLatin1(foldedTerm))
            return false;
        QVarLengthArray<char, 256> bytes(foldedTerm.size());
        for (qsizetype i = 0; i < foldedTerm.size(); ++i)
            bytes[i] = char(foldedTerm[i].unicode());
        return findUnits(latin1.constData(), latin1.size(), bytes.constData(), bytes.size()) >= 0;
    }
    if (foldsToItself && !sourceText.isHeldAsUtf16()) {
        // Valid UTF-8 holds a sequence of characters exactly where its bytes hold theirs.
        if (!term->representable)
            return false;
        return findUnits(text.constData(), text.size(), term->bytes.constData(), term->bytes.size()) >= 0;
    }
    const QString &folded = foldsToItself ? sourceText.heldUtf16() : utf16;
    return findUnits(reinterpret_cast<const char16_t *>(folded.constData()), folded.size(), foldedTerm.utf16(),
                     foldedTerm.size())
        >= 0;
}

bool ClipSearchText::matches(const SearchQuery &query) const
{
    const bool readsUtf8 = isAscii || (foldsToItself && !sourceText.isHeldAsUtf16());
    const QStringList &terms = query.terms();
    // The filter first, for every term: a text that lacks a later term is not read for an earlier one.
    if (!filter.empty()) {
        for (const QString &term : terms) {
            if (!term.contains(u' ') && !mayContain(term) && !meta.contains(term))
                return false;
        }
    }
    for (qsizetype i = 0; i < terms.size(); ++i) {
        const SearchQuery::Utf8Term *term = readsUtf8 ? &query.utf8Terms()[i] : nullptr;
        if (!containsTerm(terms[i], term))
            return false;
    }
    return true;
}

qsizetype ClipSearchText::memoryBytes() const
{
    return qsizetype(sizeof(*this)) + (utf16.capacity() + meta.capacity()) * qsizetype(sizeof(QChar))
        + latin1.capacity() + qsizetype(filter.capacity() * sizeof(std::uint64_t))
        + (sourceText == clipText ? 0 : sourceText.memoryBytes());
}

bool ClipSearchText::isCurrentFor(const Clip &clip) const
{
    return clip.kind == kind && clip.text == clipText && sameString(clip.name, name) && sameString(clip.folder, folder)
        && sameString(clip.source, source) && clip.tags == tags;
}

// ---------------------------------------------------------------- cache

std::shared_ptr<const ClipSearchText> ClipSearchIndex::sharedSearchText(const Clip &clip)
{
    auto found = entries.find(clip.id);
    if (found != entries.end() && (*found)->isCurrentFor(clip))
        return *found;
    auto built = std::make_shared<const ClipSearchText>(clip);
    entries.insert(clip.id, built);
    return built;
}

const ClipSearchText &ClipSearchIndex::searchText(const Clip &clip)
{
    auto found = entries.find(clip.id);
    if (found != entries.end() && (*found)->isCurrentFor(clip))
        return **found;
    return *sharedSearchText(clip);
}

bool ClipSearchIndex::matches(const Clip &clip, const SearchQuery &query)
{
    if (query.matchesEverything())
        return true;
    return searchText(clip).matches(query);
}

void ClipSearchIndex::remove(const QList<QUuid> &ids)
{
    for (const QUuid &id : ids)
        entries.remove(id);
}

void ClipSearchIndex::retainOnly(const QList<Clip> &clips)
{
    QSet<QUuid> ids;
    ids.reserve(clips.size());
    for (const Clip &clip : clips)
        ids.insert(clip.id);
    entries.removeIf([&ids](const auto &entry) { return !ids.contains(entry.key()); });
}

} // namespace ostrel
