#pragma once

#include "core/clip/Clip.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

// Search folding: the key under which two texts compare equal ignoring case,
// diacritics and character width, as the user's search expects ("é" finds "e",
// "Ａ" finds "a", half-width "ｶ" finds "カ"). Each code point is replaced by its
// compatibility decomposition (NFKD) without non-spacing and enclosing marks,
// then fully case-folded. Kana voicing marks (゛ ゜) are kept, so "か" does not
// find "が"; Hangul syllables are kept whole.
namespace SearchFolding {
QString fold(QStringView text);
} // namespace SearchFolding

// A search query split into folded terms at white space (U+3000 included).
class SearchQuery {
public:
    explicit SearchQuery(const QString &query);

    // A folded term's UTF-8, for the texts searched as their UTF-8.
    struct Utf8Term {
        QByteArray bytes;
        bool representable = true; // false: the term has a lone surrogate, which no UTF-8 text holds
    };
    static Utf8Term utf8Of(QStringView foldedTerm);

    // True when the query has no terms (empty or only white space).
    bool matchesEverything() const { return foldedTerms.isEmpty(); }
    const QStringList &terms() const { return foldedTerms; }
    const QList<Utf8Term> &utf8Terms() const { return m_utf8Terms; }

private:
    QStringList foldedTerms;
    QList<Utf8Term> m_utf8Terms;
};

// The folded search text of one clip (text, name, folder, tags, source and the
// kind's label joined with single spaces), built once and kept by whoever
// searches the same clip repeatedly (see ClipSearchIndex). The folded clip text
// is kept apart from the short fields after it. A clip text that is all ASCII
// folds to its ASCII lower case, so it is not held again: the search reads the
// clip's own UTF-8 ignoring ASCII case; a text that folds to itself is searched
// where it is too (as UTF-8, with the term's UTF-8). Any other folded text is
// held at one byte a unit when it folds to Latin-1. A long text gets a small
// filter of its folded character pairs and triples, so most terms it lacks are
// refused without reading it.
class ClipSearchText {
public:
    // `none`: plain UTF-16 and no filter, for a text searched once.
    enum class Indexing { automatic, none };

    explicit ClipSearchText(const Clip &clip, Indexing indexing = Indexing::automatic);

    // True when every term of the query occurs in the search text.
    bool matches(const SearchQuery &query) const;
    // True when the folded term occurs in the search text.
    bool contains(QStringView foldedTerm) const;

    QString folded() const;
    bool isIndexed() const { return !filter.empty(); }
    // False when the filter shows that the clip text lacks the folded term,
    // without reading the text; true when it may hold it or has no filter.
    bool mayContain(QStringView foldedTerm) const;
    // True when the search reads the clip's own text rather than a folded copy.
    bool readsClipText() const { return isAscii || foldsToItself; }
    // Bytes held apart from the clip's own fields (folded text and filter), for cache accounting.
    qsizetype memoryBytes() const;

    // Whether the searchable fields of `clip` are those this text was built from.
    bool isCurrentFor(const Clip &clip) const;

    // Search texts at least this long (in UTF-16 units) get a filter.
    static constexpr qsizetype indexThreshold = 4096;

private:
    // `term`: the term's UTF-8 when the text is searched as UTF-8, else null.
    bool containsTerm(QStringView foldedTerm, const SearchQuery::Utf8Term *term) const;

    // The folded clip text: `sourceText` itself when it is all ASCII (read
    // ignoring ASCII case) or folds to itself, else `latin1` when every folded
    // unit is below U+0100, else `utf16`. `sourceText` is the clip's text, or
    // what the clip shows when it has none.
    QString utf16;
    QByteArray latin1;
    bool isLatin1 = false;
    bool isAscii = false;
    bool foldsToItself = false;
    // The folded fields after the text, each after a space.
    QString meta;
    // Bloom filter of the clip text's pairs and triples (2^filterBits bits); empty when none.
    std::vector<std::uint64_t> filter;
    int filterBits = 0;

    // The fields the text was built from (shared, so keeping them is cheap).
    ClipKind kind;
    ClipText clipText, sourceText;
    QString name, folder, source;
    QStringList tags;
};

// A cache of search texts by clip id, for a model that searches the same clips
// on every keystroke. Entries are rebuilt when a clip's searchable fields change.
class ClipSearchIndex {
public:
    // The search text of the clip, built now when missing or stale. The reference
    // stays valid until the entry is rebuilt, dropped or the index cleared; hold
    // the shared pointer of `sharedSearchText` to keep it longer (for example
    // while searching on another thread).
    const ClipSearchText &searchText(const Clip &clip);
    std::shared_ptr<const ClipSearchText> sharedSearchText(const Clip &clip);
    bool matches(const Clip &clip, const SearchQuery &query);

    // Drops the entries of clips that are not in the list.
    void retainOnly(const QList<Clip> &clips);
    // Drops the entries of these clips.
    void remove(const QList<QUuid> &ids);
    void clear() { entries.clear(); }
    qsizetype size() const { return entries.size(); }

private:
    QHash<QUuid, std::shared_ptr<const ClipSearchText>> entries;
};

} // namespace ostrel
