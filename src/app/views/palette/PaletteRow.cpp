/*
 * Works out what one clip's row in the quick palette shows and offers: its full and shortened
 * titles, a subtitle, the texts given to assistive technology, which icon to draw, a relative age,
 * and the context menu. Each function reads only its arguments; only contextMenu touches the
 * model, wiring each menu entry to its copying, preview, editing or requests object.
 */
#include "app/views/palette/PaletteRow.h"

#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/preferences/HexColor.h"
#include "app/views/palette/PaletteModel.h"
#include "app/views/palette/PaletteTexts.h"
#include "core/common/Text.h"

#include <QMenu>

#include <cmath>

namespace ostrel::PaletteRow {

QString fullTitle(const Clip &clip)
{
    // An SVG clip with no name has no useful title of its own, so it gets the fixed SVG text.
    if (clip.isSVG() && clip.name.isEmpty())
        return PaletteTexts::svgTitle;
    return clip.title();
}

QString shownTitle(const Clip &clip, qint64 titleLength)
{
    // Cut to the preferences' length in characters before any measuring; the
    // row then elides what is still too wide.
    const qint64 length = std::max<qint64>(0, titleLength);
    // A negative length becomes 0 and anything above 10,000 becomes 10,000; for example -5 gives
    // an empty title and 50,000 gives 10,000 graphemes.
    QString title = text::truncatedToGraphemes(fullTitle(clip), qsizetype(std::min<qint64>(length, 10'000)));
    // Newlines become spaces after the cut, so the shown title stays on one line.
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return title;
}

QString subtitle(const Clip &clip, Timestamp now)
{
    // An empty template shows its folder followed by the empty-template text; a filled template
    // gets no subtitle, and a history clip gets its age.
    if (clip.isEmptyTemplate())
        return clip.folder + PaletteTexts::emptyTemplateSubtitle;
    if (!clip.isTemplate)
        return relativeDate(clip.createdAt, now);
    return QString();
}

QString accessibleName(const Clip &clip) { return fullTitle(clip) + QStringLiteral("、") + clip.displayKind(); }

QString accessibleDescription(const Clip &clip)
{
    return clip.isEmptyTemplate() ? PaletteTexts::hintEdit : PaletteTexts::hintPaste;
}

Icon icon(const Clip &clip, bool hasThumbnail)
{
    // A colour clip shows a swatch only when its trimmed text parses as a hex colour; otherwise it
    // falls back like any other clip.
    if (clip.kind == ClipKind::color && HexColor::fromHex(text::trimmed(clip.text)))
        return Icon::swatch;
    return hasThumbnail ? Icon::thumbnail : Icon::kind;
}

QString relativeDate(Timestamp date, Timestamp now)
{
    const double seconds = now - date;
    // A date in the future gives a negative difference, which also lands here.
    if (seconds < 60)
        return QStringLiteral("今");
    const auto ago = [](qint64 n, const char *unit) {
        return QString::number(n) + QString::fromUtf8(unit) + QStringLiteral("前");
    };
    // Each step rounds down: 90 s gives 1 minute, 12,600 s gives 210 minutes and then 3 hours.
    const qint64 minutes = qint64(std::floor(seconds / 60));
    if (minutes < 60)
        return ago(minutes, "分");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return ago(hours, "時間");
    const qint64 days = hours / 24;
    // Exactly one day gets its own word; for example, 10 days gives 1 week, 45 days gives 1 month
    // and 400 days gives 1 year.
    if (days == 1)
        return QStringLiteral("昨日");
    if (days < 7)
        return ago(days, "日");
    if (days < 30)
        return ago(days / 7, "週間");
    if (days < 365)
        return ago(days / 30, "か月");
    return ago(days / 365, "年");
}

QMenu *contextMenu(const PaletteModel &model, const Clip &clip, QWidget *parent, std::function<void(const Clip &)> onAI)
{
    // The clip is captured by value and the model's parts by pointer, so the entries keep working
    // after the caller's clip changes; each entry uses the menu as its context and goes away with
    // it.
    auto *menu = new QMenu(parent);
    CopyAndPaste *copying = &model.copying;
    PreviewState *preview = &model.preview;
    ClipEditing *editing = &model.editing;
    menu->addAction(PaletteTexts::copy, menu, [copying, clip] { copying->copy(clip, {}); });
    if (!clip.text.isEmpty())
        menu->addAction(PaletteTexts::copyPlain, menu, [copying, clip] { copying->copy(clip, {.plain = true}); });
    // The AI entry needs a predicate in the model, that predicate accepting this clip, and a
    // callback from the caller.
    if (model.offersAI && model.offersAI(clip) && onAI)
        menu->addAction(PaletteTexts::aiProcess, menu, [onAI, clip] { onAI(clip); });
    menu->addAction(PaletteTexts::preview, menu, [preview, clip] {
        preview->setPreviewPinned(true);
        preview->select(clip, false);
    });
    // Both labels call the same request; only the wording depends on whether the clip is already a
    // template.
    menu->addAction(clip.isTemplate ? PaletteTexts::editTemplate : PaletteTexts::saveTemplate, menu,
                    [requests = model.requests, clip] { requests.saveAsTemplate(clip); });
    menu->addSeparator();
    menu->addAction(PaletteTexts::remove, menu, [editing, clip] { editing->confirmDelete(clip); });
    return menu;
}

} // namespace ostrel::PaletteRow
