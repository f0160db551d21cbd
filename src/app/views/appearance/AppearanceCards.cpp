/*
 * Draws the appearance choices. A local painter routine draws a miniature window in light or dark
 * colours, and AppearanceThumbnail combines one or two of them for each mode and can render the
 * result into an image. AppearanceCard draws that thumbnail in a frame with its title below.
 * AppearanceCards puts the three cards in a row and reports a click through activated with the
 * card's value. A click never checks a card by itself: the checked state only follows
 * setSelection, which the owner calls with the stored value.
 */
#include "app/views/appearance/AppearanceCards.h"

#include "app/views/appearance/AppearanceTexts.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ostrel {

namespace {

QColor grey(qreal level, qreal alpha = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

void capsule(QPainter &painter, const QRectF &rect, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Half the shorter side gives full round ends; for example, a 33 by 4 bar gets radius 2.
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    painter.drawRoundedRect(rect, radius, radius);
}

// The miniature window in the light or dark style, filling `rect`.
void paintWindow(QPainter &painter, const QRectF &rect, bool dark)
{
    painter.save();
    // The gradient runs along the diagonal, from darker at the top left to lighter at the bottom
    // right, in both styles.
    QLinearGradient background(rect.topLeft(), rect.bottomRight());
    background.setColorAt(0, dark ? grey(0.12) : grey(0.88));
    background.setColorAt(1, dark ? grey(0.36) : grey(1.0));
    painter.fillRect(rect, background);

    // For the 116 by 76 thumbnail the panel is 94 by 54, leaving an 11 px margin of gradient on
    // every side.
    const QRectF panel = rect.adjusted(11, 11, -11, -11);
    // Shadow: black at 0.16, 2 down, softened by two wider faint rings.
    painter.setPen(Qt::NoPen);
    // The same faint black is stacked three times, so the area just under the panel gets three
    // layers and the outermost ring only one, which makes the edge fade out.
    for (int ring = 3; ring >= 1; --ring) {
        painter.setBrush(grey(0, 0.16 / 3));
        painter.drawRoundedRect(panel.translated(0, 2).adjusted(-ring, -ring, ring, ring), 6 + ring, 6 + ring);
    }
    painter.setBrush(dark ? grey(0.14) : grey(0.98));
    painter.drawRoundedRect(panel, 6, 6);
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 px highlight on whole pixels instead of blurring it across
    // two.
    painter.setPen(QPen(grey(1, 0.25), 1));
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);

    const QColor ink = dark ? grey(1) : grey(0);
    auto inked = [&ink](qreal alpha) {
        QColor c = ink;
        c.setAlphaF(float(alpha));
        return c;
    };
    // Title bar: three dots.
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? grey(1, 0.55) : grey(0, 0.35));
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QRectF(panel.left() + 6 + i * 7, panel.top() + 6, 4, 4));
    // Everything below the 16 px title bar starts here.
    const qreal top = panel.top() + 16;
    // Sidebar.
    const QRectF sidebar(panel.left(), top, 29, panel.bottom() - top);
    painter.fillRect(sidebar, inked(0.07));
    // Three sidebar bars 8 px apart; the first is drawn stronger so it reads as the selected item.
    for (int i = 0; i < 3; ++i)
        capsule(painter, QRectF(sidebar.left() + 5, sidebar.top() + 5 + i * 8, sidebar.width() - 10, 3),
                inked(i == 0 ? 0.5 : 0.15));
    // Content.
    const qreal left = sidebar.right() + 7;
    // With a 94 px panel the content starts 36 px in and is 51 px wide. The std::min clamps keep
    // the short bars inside a narrower rect.
    const qreal width = panel.right() - 7 - left;
    capsule(painter, QRectF(left, top + 7, std::min<qreal>(33, width), 4), inked(0.6));
    capsule(painter, QRectF(left, top + 16, width, 3), inked(0.16));
    capsule(painter, QRectF(left, top + 24, std::min<qreal>(22, width), 3), inked(0.16));
    // restore hands the caller back its own pen, brush and clip.
    painter.restore();
}

} // namespace

void AppearanceThumbnail::paint(QPainter &painter, const QRectF &rect, const QString &mode)
{
    // Any mode other than "dark", "system" included, first gets the full light window.
    paintWindow(painter, rect, mode == QLatin1String("dark"));
    if (mode == QLatin1String("system")) {
        painter.save();
        // For "system" the dark window is painted again over the whole rect, but clipped to the
        // right half, so the two halves meet in the middle.
        painter.setClipRect(QRectF(rect.left() + rect.width() / 2, rect.top(), rect.width() / 2, rect.height()));
        paintWindow(painter, rect, true);
        painter.restore();
    }
}

QImage AppearanceThumbnail::image(const QString &mode, qreal devicePixelRatio)
{
    // The pixel size scales with the ratio; with ratio 2 the image is 232 by 152 pixels, but
    // setDevicePixelRatio keeps the painter working in 116 by 76 logical units.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage's pixels are not initialised, so the image is cleared to transparent before
    // painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), mode);
    return image;
}

// --- AppearanceCard ---------------------------------------------------------------------------

namespace {
constexpr int padding = 4;
constexpr int spacing = 8;
constexpr int labelHeight = 18;
} // namespace

AppearanceCard::AppearanceCard(const QString &value, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_value(value)
{
    setObjectName(QStringLiteral("Ostrel.appearance.") + value);
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize AppearanceCard::sizeHint() const
{
    // 116 + 2·4 = 124 wide, and 76 + 8 + 8 + 18 = 110 high: the framed thumbnail, the gap and the
    // label line.
    return {AppearanceThumbnail::size.width() + 2 * padding,
            AppearanceThumbnail::size.height() + 2 * padding + spacing + labelHeight};
}

QRectF AppearanceCard::frameRect() const
{
    const QSize hint = sizeHint();
    // A card wider than its hint keeps the frame centred; at width 140 the frame starts at x 8.
    // The frame always starts at the top, and its height of 84 leaves out the label.
    const qreal left = (width() - hint.width()) / 2.0;
    return {left, 0, qreal(hint.width()), qreal(AppearanceThumbnail::size.height() + 2 * padding)};
}

// QAbstractButton calls this whenever the checked state changes, so the accessible description
// always matches what is drawn.
void AppearanceCard::checkStateSet() { setAccessibleDescription(isChecked() ? AppearanceTexts::selected : QString()); }

void AppearanceCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    // The thumbnail sits 4 px inside the frame and is clipped to a radius of 10, inside the
    // frame's radius of 14.
    const QRectF thumb = frame.adjusted(padding, padding, -padding, -padding);
    QPainterPath clip;
    clip.addRoundedRect(thumb, 10, 10);
    painter.save();
    painter.setClipPath(clip);
    AppearanceThumbnail::paint(painter, thumb, m_value);
    painter.restore();

    const bool selected = isChecked();
    QColor line = palette().color(QPalette::WindowText);
    if (!selected) {
        line = palette().color(QPalette::PlaceholderText);
        line.setAlphaF(0.25f);
    }
    // The stroke is centred on its path, so the rect is inset by half the width to keep the line
    // inside the frame. A selected 3 px border is inset by 1.5, with radius 12.5.
    const qreal border = selected ? selectedBorder : plainBorder;
    painter.setPen(QPen(line, border));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame.adjusted(border / 2, border / 2, -border / 2, -border / 2), 14 - border / 2,
                            14 - border / 2);
    // The dotted focus ring lies 1 px outside the frame, so it never covers the border.
    if (hasFocus()) {
        QColor focus = palette().color(QPalette::Highlight);
        focus.setAlphaF(0.5f);
        painter.setPen(QPen(focus, 1, Qt::DotLine));
        painter.drawRoundedRect(frame.adjusted(-1, -1, 1, 1), 15, 15);
    }

    QFont font = painter.font();
    font.setPixelSize(12);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(text());
    // A selected label reserves 16 px in front of the text: the 12 px circle and a 4 px gap.
    const qreal mark = selected ? 12 + 4 : 0;
    // The text and the mark are centred together under the frame. With a 40 px title and the frame
    // centre at 62, the circle starts at 34 and the text at 50.
    const qreal left = frame.center().x() - (textWidth + mark) / 2;
    const qreal top = frame.bottom() + spacing;
    const QColor ink = palette().color(QPalette::WindowText);
    if (selected) {
        // The check-mark circle.
        const QRectF circle(left, top + (labelHeight - 12) / 2.0, 12, 12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(circle);
        // The tick uses the window colour on a circle in the text colour, so it shows in both
        // light and dark palettes.
        QPen tick(palette().color(QPalette::Window), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        QPainterPath path;
        path.moveTo(circle.left() + 3.2, circle.center().y() + 0.2);
        path.lineTo(circle.left() + 5.3, circle.center().y() + 2.3);
        path.lineTo(circle.right() - 3.0, circle.top() + 3.8);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.setPen(ink);
    // The 2 px slack keeps rounding in the measured advance from clipping the last glyph.
    painter.drawText(QRectF(left + mark, top, textWidth + 2, labelHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// --- AppearanceCards ---------------------------------------------------------------------------

AppearanceCards::AppearanceCards(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(18);
    // The values are the raw appearance names that the page passes to setSelection; the titles are
    // only shown.
    const std::pair<QString, QString> entries[] = {{QStringLiteral("light"), AppearanceTexts::light},
                                                   {QStringLiteral("dark"), AppearanceTexts::dark},
                                                   {QStringLiteral("system"), AppearanceTexts::automatic}};
    for (const auto &[value, title] : entries) {
        auto *card = new AppearanceCard(value, title, this);
        // The value is copied into the lambda because the array holding the bindings is gone once
        // the constructor returns.
        connect(card, &QAbstractButton::clicked, this, [this, v = value] { Q_EMIT activated(v); });
        row->addWidget(card, 0, Qt::AlignTop);
        m_cards.append(card);
    }
    // The trailing stretch keeps the cards packed at the left instead of spreading them across the
    // row.
    row->addStretch(1);
}

void AppearanceCards::setSelection(const QString &value)
{
    m_selection = value;
    // Each card is compared with the value, so at most one card is checked, and none when the
    // value matches no card.
    for (AppearanceCard *card : std::as_const(m_cards)) {
        card->setChecked(card->value() == value);
        card->update();
    }
}

} // namespace ostrel
