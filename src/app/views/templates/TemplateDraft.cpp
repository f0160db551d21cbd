#include "app/views/templates/TemplateDraft.h"

#include <QTextBoundaryFinder>

namespace ostrel {

namespace {

const QString tagSeparator = QStringLiteral(", ");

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

TemplateDraft::TemplateDraft(const Clip &clip, QObject *parent) : QObject(parent), original_(clip)
{
    if (!clip.name.isEmpty())
        name_ = clip.name;
    else if (clip.text.isEmpty() && !clip.imageData())
        name_ = QString();
    else
        name_ = leadingCharacters(clip.title(), 60);
    folder_ = clip.folder;
    tags_ = clip.tags.join(tagSeparator);
    text_ = clip.text;
}

QString TemplateDraft::leadingCharacters(const QString &text, int count)
{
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
    if (saved_ || !saved)
        return;
    saved_ = true;
    Q_EMIT changed();
}

bool TemplateDraft::isDirty() const
{
    if (saved_)
        return false;
    if (!original_.isTemplate)
        return true;
    if (name_ != original_.name || folder_ != original_.folder || tags_ != original_.tags.join(tagSeparator))
        return true;
    return text_ != original_.text;
}

void TemplateDraft::set(QString &field, const QString &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void TemplateDraft::setName(const QString &value) { set(name_, value); }
void TemplateDraft::setFolder(const QString &value) { set(folder_, value); }
void TemplateDraft::setTags(const QString &value) { set(tags_, value); }
void TemplateDraft::setText(const QString &value) { set(text_, value); }

Clip TemplateDraft::value() const
{
    Clip result = original_.isTemplate ? original_ : original_.asTemplate(name_, folder_, {});
    result.name = name_.trimmed();
    const QString folder = folder_.trimmed();
    result.folder = folder.isEmpty() ? defaultFolder : folder;
    QStringList tags;
    for (const QString &piece : tags_.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = trimSpacesAndTabs(piece);
        if (!tag.isEmpty())
            tags.append(tag);
    }
    result.tags = tags;
    if (text_ != original_.text && isTextLike(original_.kind)) {
        const Clip plain = Clip::fromText(text_, result.source);
        result.text = text_;
        result.kind = plain.kind;
        result.representations = plain.representations;
    }
    return result;
}

} // namespace ostrel
