/*
 * Builds one row of the palette's clip list: a 28-pixel picture, the clip's shortened title and an
 * optional subtitle, and turns clicks, hover and the context menu into calls on the app model or
 * signals. The picture shows, in this order, a colour swatch for colour clips, a thumbnail
 * delivered through ThumbnailCache, or the kind icon. ClipRow keeps its own copy of the thumbnail
 * and pushes it into RowIcon. The row itself paints only a selection highlight and repaints
 * whenever the preview state's selection changes. A left release inside the row copies and pastes;
 * entering reports the row's visible screen rectangle and leaving reports none.
 */
#include "app/views/palette/ClipRow.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/preferences/HexColor.h"
#include "app/views/palette/PaletteTexts.h"
#include "app/views/previews/ClipTypeIcon.h"
#include "app/views/previews/ThumbnailCache.h"
#include "core/common/Text.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace ostrel {

namespace {

// A one-line label that ends what does not fit with "…" instead of cutting it
// at the edge (its text stays whole for accessibility and tests).
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's painting entirely, so only the text is drawn: elided to the contents
    // width, in the foreground role's colour, with the label's alignment.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// A swatch only for colour clips whose trimmed text parses as a hex colour; any other clip gets
// null, and the row uses a thumbnail or the kind icon.
std::optional<QColor> swatchColor(const Clip &clip)
{
    if (clip.kind != ClipKind::color)
        return std::nullopt;
    return HexColor::fromHex(text::trimmed(clip.text));
}

// The 28 × 28 picture of the row.
class RowIcon : public QWidget {
public:
    // The swatch is decided once, from the copy of the clip taken here.
    RowIcon(const Clip &clip, QWidget *parent) : QWidget(parent), m_clip(clip), m_swatch(swatchColor(clip))
    {
        setFixedSize(28, 28);
    }
    void setThumbnail(const QImage &image)
    {
        m_thumbnail = image;
        update();
    }

protected:
    // Swatch first, then thumbnail, then kind icon; each branch returns once it has drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = palette().color(QPalette::PlaceholderText);
        if (m_swatch) {
            QColor outline = secondary;
            outline.setAlphaF(0.4);
            painter.setPen(QPen(outline, 1));
            painter.setBrush(*m_swatch);
            // Inset by half a pixel so the 1-pixel outline falls on whole pixels inside the
            // widget.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            return;
        }
        if (!m_thumbnail.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // Keeps the aspect ratio and centres the result; e.g. a 200 × 100 image fits as 28 ×
            // 14 drawn at y 7.
            const QSize fitted = m_thumbnail.size().scaled(size(), Qt::KeepAspectRatio);
            painter.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
                              m_thumbnail);
            return;
        }
        // The kind icon at 16 pixels, centred, drawn in the placeholder colour at the widget's
        // device pixel ratio.
        const int side = 16;
        painter.drawPixmap(
            (width() - side) / 2, (height() - side) / 2,
            ClipTypeIcon::render(m_clip, side, secondary, palette().color(QPalette::Base), devicePixelRatioF()));
    }

private:
    Clip m_clip;
    std::optional<QColor> m_swatch;
    QImage m_thumbnail;
};

} // namespace

// An unnamed SVG clip gets a fixed title instead of clip.title().
QString ClipRow::fullTitle(const Clip &clip)
{
    if (clip.isSVG() && clip.name.isEmpty())
        return PaletteTexts::svgTitle;
    return clip.title();
}

// Buckets the age by whole units with a number and unit word. Under a minute, future times
// included, it gives the "now" word; exactly one day (24 to 47 hours) gives the "yesterday" word.
// Months count as 30 days and years as 365, not calendar ones; e.g. 100 days gives 3 months and
// 400 days gives 1 year.
QString ClipRow::relativeDate(Timestamp date, Timestamp now)
{
    const double seconds = now - date;
    if (seconds < 60)
        return QStringLiteral("今");
    const auto ago = [](qint64 n, const char *unit) {
        return QString::number(n) + QString::fromUtf8(unit) + QStringLiteral("前");
    };
    const qint64 minutes = qint64(std::floor(seconds / 60));
    if (minutes < 60)
        return ago(minutes, "分");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return ago(hours, "時間");
    const qint64 days = hours / 24;
    if (days == 1)
        return QStringLiteral("昨日");
    if (days < 7)
        return ago(days, "日");
    // Days 7 to 29 become weeks by integer division; e.g. 20 days is 2 weeks.
    if (days < 30)
        return ago(days / 7, "週間");
    if (days < 365)
        return ago(days / 30, "か月");
    return ago(days / 365, "年");
}

ClipRow::ClipRow(AppModel &model, const Clip &clip, QWidget *parent) : QWidget(parent), m_model(model), m_clip(clip)
{
    // A fixed 38-pixel row; WA_Hover has Qt deliver hover events to the widget.
    setFixedHeight(38);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(10);
    auto *icon = new RowIcon(m_clip, this);
    icon->setObjectName(QStringLiteral("rowIcon"));
    m_iconHolder = icon;
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title = new ElidedLabel(shownTitle(), this);
    m_title->setObjectName(QStringLiteral("rowTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(m_model.contentFont());
    // Ignored lets the layout shrink the title below its text width, which is what makes
    // ElidedLabel's ellipsis appear.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_title);
    const QString sub = subtitle();
    // The subtitle label exists only when subtitle() is non-empty, so filled templates show just
    // the title.
    if (!sub.isEmpty()) {
        auto *label = new QLabel(sub, this);
        label->setObjectName(QStringLiteral("rowSubtitle"));
        label->setTextFormat(Qt::PlainText);
        QFont small = label->font();
        small.setPixelSize(11);
        label->setFont(small);
        QPalette secondary = label->palette();
        secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
        label->setPalette(secondary);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);

    // Screen readers get the full, uncut title joined with the kind, not the shortened display
    // title.
    setAccessibleName(fullTitle(m_clip) + QStringLiteral("、") + m_clip.displayKind());
    setAccessibleDescription(m_clip.isEmptyTemplate() ? PaletteTexts::hintEdit : PaletteTexts::hintPaste);
    // Any selection change repaints this row; paintEvent then decides whether it is the selected
    // one.
    connect(&m_model.previewState(), &PreviewState::selectedIDChanged, this, qOverload<>(&QWidget::update));

    // Swatch rows never request a thumbnail; for others the image arrives through the callback and
    // is stored by setThumbnail.
    if (icon && !swatchColor(m_clip))
        ThumbnailCache::image(this, m_clip, [this](const QImage &image) { setThumbnail(image); });
}

QString ClipRow::shownTitle() const
{
    // Cut to the preferences' length in characters before any measuring; the
    // one-line label then clips what is still too wide.
    const qint64 length = std::max<qint64>(0, m_model.preferences().titleLength);
    // The preference is clamped to 0 to 10,000 before truncation, so a negative or huge value
    // never reaches it; newlines become spaces to keep one line.
    QString title = text::truncatedToGraphemes(fullTitle(m_clip), qsizetype(std::min<qint64>(length, 10'000)));
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return title;
}

QString ClipRow::subtitle() const
{
    // Empty templates show their folder plus a fixed suffix, ordinary history clips show their
    // age, and filled templates show nothing.
    if (m_clip.isEmptyTemplate())
        return m_clip.folder + PaletteTexts::emptyTemplateSubtitle;
    if (!m_clip.isTemplate)
        return relativeDate(m_clip.createdAt, Clock::now());
    return QString();
}

ClipRow::Icon ClipRow::icon() const
{
    // Follows RowIcon's order of preference, so callers can ask which picture the row shows.
    if (swatchColor(m_clip))
        return Icon::swatch;
    return m_thumbnail.isNull() ? Icon::kind : Icon::thumbnail;
}

void ClipRow::setThumbnail(const QImage &image)
{
    m_thumbnail = image;
    // The cast relies on m_iconHolder being set only to the RowIcon made in the constructor.
    static_cast<RowIcon *>(m_iconHolder)->setThumbnail(image);
}

// The menu is parented to `parent`; each action takes this row as its context, so its lambda is
// dropped if the row is destroyed.
QMenu *ClipRow::contextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->addAction(PaletteTexts::copy, this, [this] { m_model.copy(m_clip, {}); });
    // Plain copy needs text; the AI action also needs self-check mode and text that is not blank
    // after trimming.
    if (!m_clip.text.isEmpty())
        menu->addAction(PaletteTexts::copyPlain, this, [this] { m_model.copy(m_clip, {.plain = true}); });
    if (m_model.isSelfCheck() && !text::trimmed(m_clip.text).isEmpty())
        menu->addAction(PaletteTexts::aiProcess, this, [this] { Q_EMIT aiRequested(m_clip); });
    // Pins the preview, then selects this clip in the preview state.
    menu->addAction(PaletteTexts::preview, this, [this] {
        m_model.previewState().setPreviewPinned(true);
        m_model.previewState().select(m_clip, false);
    });
    menu->addAction(m_clip.isTemplate ? PaletteTexts::editTemplate : PaletteTexts::saveTemplate, this,
                    [this] { m_model.saveAsTemplate(m_clip); });
    menu->addSeparator();
    menu->addAction(PaletteTexts::remove, this, [this] { m_model.editing().confirmDelete(m_clip); });
    return menu;
}

void ClipRow::paintEvent(QPaintEvent *)
{
    // Unselected rows paint nothing; the selected one gets a rounded fill of the text colour at
    // 10% alpha.
    if (m_model.previewState().selectedID() != m_clip.id)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
}

void ClipRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release still inside the row counts, so dragging off the row before releasing pastes
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_model.copy(m_clip, {.paste = true});
}

void ClipRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = contextMenu(this);
    // popup does not block; WA_DeleteOnClose frees the menu once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ClipRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Reports only the visible part of a partly scrolled row, in global coordinates, or the whole
    // rect when nothing is visible.
    QRect visible = visibleRegion().boundingRect();
    if (visible.isEmpty())
        visible = rect();
    Q_EMIT hovered(m_clip, QRect(mapToGlobal(visible.topLeft()), visible.size()));
}

void ClipRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // nullopt tells listeners the hover ended.
    Q_EMIT hovered(m_clip, std::nullopt);
}

} // namespace ostrel
