#include "core/clip/ClipSearch.h"

#include "core/common/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <QSet>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel {

// ---------------------------------------------------------------- folding

namespace {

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

    FoldTable()
    {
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

} // namespace

QString SearchFolding::fold(QStringView input)
{
    const qsizetype size = input.size();
    const char16_t *in = input.utf16();
    QString out(size, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    qsizetype capacity = size;
    qsizetype n = 0;
    const FoldTable *table = nullptr;
    // Room for `extra` units now plus one unit for each input unit after `next`,
    // so single-unit writes never need a check.
    auto ensure = [&](qsizetype extra, qsizetype next) {
        extra += size - next;
        if (n + extra > capacity) {
            capacity = std::max(capacity * 2, n + extra);
            out.resize(capacity);
            o = reinterpret_cast<char16_t *>(out.data());
        }
    };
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
    }
    out.resize(n);
    return out;
}

SearchQuery::SearchQuery(const QString &query)
{
    for (const QString &term : text::splitAtWhiteSpace(query))
        foldedTerms.append(SearchFolding::fold(term));
}

// ---------------------------------------------------------------- search text

namespace {

QString joinedFields(const Clip &clip)
{
    const QString space = QStringLiteral(" ");
    return clip.text + space + clip.name + space + clip.folder + space + clip.tags.join(space) + space + clip.source
        + space + ClipKinds::label(clip.kind);
}

constexpr std::uint64_t pairKey(char16_t a, char16_t b)
{
    return (std::uint64_t(1) << 48) | (std::uint64_t(a) << 16) | b;
}
constexpr std::uint64_t tripleKey(char16_t a, char16_t b, char16_t c)
{
    return (std::uint64_t(2) << 48) | (std::uint64_t(a) << 32) | (std::uint64_t(b) << 16) | c;
}

inline std::size_t slotOf(std::uint64_t key, std::size_t mask)
{
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
}

bool insertGram(std::vector<std::uint64_t> &set, std::uint64_t key)
{
    const std::size_t mask = set.size() - 1;
    for (std::size_t slot = slotOf(key, mask);; slot = (slot + 1) & mask) {
        if (set[slot] == key)
            return false;
        if (set[slot] == 0) {
            set[slot] = key;
            return true;
        }
    }
}

bool containsGram(const std::vector<std::uint64_t> &set, std::uint64_t key)
{
    const std::size_t mask = set.size() - 1;
    for (std::size_t slot = slotOf(key, mask);; slot = (slot + 1) & mask) {
        if (set[slot] == key)
            return true;
        if (set[slot] == 0)
            return false;
    }
}

std::vector<std::uint64_t> buildGrams(QStringView text)
{
    std::vector<std::uint64_t> set(std::size_t(1) << 12, 0);
    std::size_t count = 0;
    auto add = [&](std::uint64_t key) {
        if (insertGram(set, key) && ++count * 2 > set.size()) {
            std::vector<std::uint64_t> bigger(set.size() * 2, 0);
            for (std::uint64_t existing : set) {
                if (existing)
                    insertGram(bigger, existing);
            }
            set.swap(bigger);
        }
    };
    const char16_t *t = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i + 1 < size; ++i) {
        add(pairKey(t[i], t[i + 1]));
        if (i + 2 < size)
            add(tripleKey(t[i], t[i + 1], t[i + 2]));
    }
    return set;
}

// Index of the first occurrence of the needle in the haystack, or -1.
qsizetype findUnits(QStringView haystack, QStringView needle)
{
    const qsizetype n = haystack.size();
    const qsizetype m = needle.size();
    if (m == 0)
        return 0;
    if (m > n)
        return -1;
    const char16_t *h = haystack.utf16();
    const char16_t *p = needle.utf16();
    if (m == 1)
        return haystack.indexOf(QChar(p[0]));
    const qsizetype end = n - m + 1; // candidate positions are [0, end)
    const std::size_t middle = std::size_t(m - 2) * sizeof(char16_t);
    qsizetype i = 0;
#if defined(__SSE2__)
    // Compare the first and the last unit of the needle at eight positions at
    // once; only positions where both agree are compared in full.
    const __m128i first = _mm_set1_epi16(short(p[0]));
    const __m128i last = _mm_set1_epi16(short(p[m - 1]));
    for (; i + 8 <= end; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i + m - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            const qsizetype position = i + bit / 2;
            if (std::memcmp(h + position + 1, p + 1, middle) == 0)
                return position;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i < end; ++i) {
        if (h[i] == p[0] && h[i + m - 1] == p[m - 1] && std::memcmp(h + i + 1, p + 1, middle) == 0)
            return i;
    }
    return -1;
}

bool sameString(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

ClipSearchText::ClipSearchText(const Clip &clip, Indexing indexing)
    : text(SearchFolding::fold(joinedFields(clip)))
    , kind(clip.kind)
    , sourceText(clip.text)
    , name(clip.name)
    , folder(clip.folder)
    , source(clip.source)
    , tags(clip.tags)
{
    if (indexing == Indexing::automatic && text.size() >= indexThreshold)
        grams = buildGrams(text);
}

bool ClipSearchText::mayContain(QStringView term) const
{
    if (grams.empty() || term.size() < 2)
        return true;
    const char16_t *t = term.utf16();
    if (term.size() == 2)
        return containsGram(grams, pairKey(t[0], t[1]));
    for (qsizetype i = 0; i + 2 < term.size(); ++i) {
        if (!containsGram(grams, tripleKey(t[i], t[i + 1], t[i + 2])))
            return false;
    }
    return true;
}

bool ClipSearchText::contains(QStringView foldedTerm) const
{
    if (foldedTerm.isEmpty())
        return true;
    if (!mayContain(foldedTerm))
        return false;
    return findUnits(text, foldedTerm) >= 0;
}

bool ClipSearchText::matches(const SearchQuery &query) const
{
    for (const QString &term : query.terms()) {
        if (!contains(term))
            return false;
    }
    return true;
}

qsizetype ClipSearchText::memoryBytes() const
{
    return qsizetype(sizeof(*this)) + text.capacity() * qsizetype(sizeof(QChar))
        + qsizetype(grams.capacity() * sizeof(std::uint64_t));
}

bool ClipSearchText::isCurrentFor(const Clip &clip) const
{
    return clip.kind == kind && sameString(clip.text, sourceText) && sameString(clip.name, name)
        && sameString(clip.folder, folder) && sameString(clip.source, source) && clip.tags == tags;
}

// ---------------------------------------------------------------- cache

const ClipSearchText &ClipSearchIndex::searchText(const Clip &clip)
{
    auto found = entries.find(clip.id);
    if (found != entries.end() && (*found)->isCurrentFor(clip))
        return **found;
    auto built = std::make_shared<const ClipSearchText>(clip);
    const ClipSearchText &result = *built;
    entries.insert(clip.id, std::move(built));
    return result;
}

bool ClipSearchIndex::matches(const Clip &clip, const SearchQuery &query)
{
    if (query.matchesEverything())
        return true;
    return searchText(clip).matches(query);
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
