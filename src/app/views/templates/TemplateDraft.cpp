/*
 * Holds editable name, folder, tags and text for one clip and turns them back into a clip in
 * value(). The constructor seeds the fields from the clip: its own name, else empty for a clip
 * with neither text nor image, else the first 60 user-perceived characters of its title; tags are
 * joined with ", ". Setters emit changed only when a value really differs, and setSaved only goes
 * from unsaved to saved. isDirty compares the fields with the original only for a clip that is
 * already a template; any other clip counts as dirty until saved.
 */
#include "app/views/templates/TemplateDraft.h"

#include <QTextBoundaryFinder>

namespace ostrel {

namespace {

const QString tagSeparator = QStringLiteral(", ");

// Strips only spaces and tabs, unlike QString::trimmed, which also strips line breaks.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

TemplateDraft::TemplateDraft(const Clip &clip, QObject *parent) : QObject(parent), m_original(clip)
{
    if (!clip.name.isEmpty())
        m_name = clip.name;
    else if (clip.text.isEmpty() && !clip.hasImage())
        m_name = QString();
    else
        m_name = leadingCharacters(clip.title(), 60);
    m_folder = clip.folder;
    m_tags = clip.tags.join(tagSeparator);
    m_text = clip.text;
}

QString TemplateDraft::leadingCharacters(const QString &text, int count)
{
    // Counts grapheme boundaries so a character built from several code points is never cut: "ab"
    // with count 3 finds boundaries 1 and 2, then none, and returns the whole text.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count) {
        if (finder.toNextBoundary() < 0)
            return text;
        ++seen;
    }
    return text.left(finder.position());
}

bool TemplateDraft::isTextLike(ClipKind kind)
{
    return kind == ClipKind::text || kind == ClipKind::url || kind == ClipKind::color;
}

void TemplateDraft::setSaved(bool saved)
{
    // Saved once, saved for good.
    if (m_saved || !saved)
        return;
    m_saved = true;
    Q_EMIT changed();
}

bool TemplateDraft::isDirty() const
{
    if (m_saved)
        return false;
    if (!m_original.isTemplate)
        return true;
    // Tags are compared as the joined string, so rewriting "a,b" as "a, b" counts as a change.
    if (m_name != m_original.name || m_folder != m_original.folder || m_tags != m_original.tags.join(tagSeparator))
        return true;
    return m_text != m_original.text;
}

void TemplateDraft::set(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void TemplateDraft::holdBodies(const Clip &held)
{
    // Takes the bodies only from the same clip with the same number of representations and with
    // nothing still left in the store.
    if (held.id != m_original.id || held.representations.size() != m_original.representations.size()
        || held.hasBodiesInStore())
        return;
    m_original.representations = held.representations;
}

void TemplateDraft::setName(const QString &value) { set(m_name, value); }
void TemplateDraft::setFolder(const QString &value) { set(m_folder, value); }
void TemplateDraft::setTags(const QString &value) { set(m_tags, value); }
void TemplateDraft::setText(const QString &value) { set(m_text, value); }

Clip TemplateDraft::value() const
{
    // A clip that is not a template is turned into one here; its tags are set from the draft just
    // below.
    Clip result = m_original.isTemplate ? m_original : m_original.asTemplate(m_name, m_folder, {});
    result.name = m_name.trimmed();
    const QString folder = m_folder.trimmed();
    // A blank folder falls back to defaultFolder.
    result.folder = folder.isEmpty() ? defaultFolder : folder;
    QStringList tags;
    // E.g. " a ,, b\t, " gives the tags "a" and "b": empty pieces are skipped by split, and a
    // piece of only spaces is dropped after trimming.
    for (const QString &piece : m_tags.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = trimSpacesAndTabs(piece);
        if (!tag.isEmpty())
            tags.append(tag);
    }
    result.tags = tags;
    // Only an edited body of a text-like clip replaces the original; kind and representations are
    // rebuilt from the new text.
    if (m_text != m_original.text && isTextLike(m_original.kind)) {
        const Clip plain = Clip::fromText(m_text, result.source);
        result.text = m_text;
        result.kind = plain.kind;
        result.representations = plain.representations;
    }
    return result;
}

} // namespace ostrel
