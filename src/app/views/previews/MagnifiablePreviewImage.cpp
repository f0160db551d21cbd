/*
 * Shows a raster scaled to the available width and to at most the owner's maximum height, with a
 * round magnifying lens painted over it and a row of zoom controls below. LensPicture, a child
 * widget and friend of the owner, reads the owner's image, zoom and pointer, paints them, and
 * reports hover positions back through setPointer. The owner's lens() turns the pointer, or the
 * picture's centre while centred zoom is on, into a circle position and a focus point. The zoom
 * buttons, the picture's context action and its accessible interface change m_zoom or
 * m_centeredZoom and then call refresh, which updates the controls and repaints. Menu pointer
 * positions arrive in global coordinates through trackMenuPointer.
 */
#include "app/views/previews/MagnifiablePreviewImage.h"

#include "app/kit/symbols/Symbols.h"
#include "app/kit/theme/ThemedIcon.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/views/previews/PreviewTexts.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

// The picture itself: fitted to the width it gets and at most maxHeight high,
// drawn at its fitted size, taking hover events for the lens.
class LensPicture : public QWidget {
public:
    // Mouse tracking delivers moves with no button held, so the lens follows plain hovering. The
    // fixed vertical policy together with heightForWidth makes the widget exactly as tall as the
    // fitted picture.
    explicit LensPicture(MagnifiablePreviewImage &owner) : QWidget(&owner), m_owner(owner)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setAccessibleName(PreviewTexts::imagePreview);
        // The centred lens's action is reached from the keyboard (Tab, then
        // the menu key), the pointer's context menu and assistive technology.
        setFocusPolicy(Qt::StrongFocus);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    // The fitted size for an available width.
    QSize fitted(int available) const
    {
        const QSize image = m_owner.m_image.size();
        if (image.isEmpty() || available <= 0)
            return QSize(0, 0);
        QSize size = image.scaled(available, m_owner.m_maxHeight, Qt::KeepAspectRatio);
        return QSize(std::max(size.width(), 1), std::max(size.height(), 1));
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return fitted(width).height(); }
    // Prefers the image's own width up to 320 pixels, so a 100×50 image asks for 100×50 and a wide
    // one asks for 320 wide.
    QSize sizeHint() const override
    {
        const QSize image = m_owner.m_image.size();
        return fitted(std::min(image.width(), 320)).expandedTo(QSize(1, 1));
    }
    QSize minimumSizeHint() const override { return QSize(1, 1); }

    // The picture is anchored top-left, and this rectangle is also the area in which hovering
    // counts.
    QRect pictureRect() const { return QRect(QPoint(0, 0), fitted(width()).boundedTo(size())); }

protected:
    // Height follows width, so a narrower panel makes the picture shorter rather than cropping it.
    void resizeEvent(QResizeEvent *) override { setFixedHeight(fitted(width()).height()); }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QRect picture = pictureRect();
        // A point right of a narrow picture, inside the widget but outside the image, clears the
        // pointer, so the lens hides there.
        if (picture.contains(event->position().toPoint()))
            m_owner.setPointer(event->position());
        else
            m_owner.setPointer(std::nullopt);
    }

    void leaveEvent(QEvent *) override { m_owner.setPointer(std::nullopt); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect picture = pictureRect();
        // Smoothing is switched off for pixelated images so scaled pixels keep hard edges, both in
        // the picture and in the lens.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !m_owner.m_pixelated);
        painter.drawImage(picture, m_owner.m_image);
        // The focus ring is drawn inside the picture so that it stays visible at the widget's
        // edges.
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(picture).adjusted(1, 1, -1, -1));
        }
        const auto lens = m_owner.lens();
        if (!lens)
            return;
        const qreal d = lens->diameter;
        const qreal z = m_owner.m_zoom;
        const QRectF circle(lens->centre.x() - d / 2, lens->centre.y() - d / 2, d, d);
        painter.setRenderHint(QPainter::Antialiasing);
        // Shadow: black at 30 % fading out over 5 pixels.
        for (int i = 5; i >= 1; --i) {
            painter.setPen(Qt::NoPen);
            // Five ellipses, each one pixel larger than the last, at alpha 15 (0.3 × 255 / 5 =
            // 15.3). They overlap, so the shadow is darkest near the circle and fades outward.
            painter.setBrush(QColor(0, 0, 0, int(0.3 * 255 / 5)));
            painter.drawEllipse(circle.adjusted(-i, -i, i, i));
        }
        painter.save();
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        // Fills the circle with the base colour first, so transparent parts of the image do not
        // show the unmagnified picture through the lens.
        painter.fillRect(circle, palette().color(QPalette::Base));
        // The focus lands at the circle's centre, magnified z times.
        const QRectF magnified(lens->centre.x() - lens->focus.x() * z, lens->centre.y() - lens->focus.y() * z,
                               picture.width() * z, picture.height() * z);
        // The image is drawn z times larger and shifted so that the focus lands on the circle's
        // centre. For example, with z = 2, centre (56,56), focus (28,28) and a 200×100 picture,
        // the rectangle is (0,0,400,200), which maps picture point (28,28) to (56,56).
        painter.drawImage(magnified, m_owner.m_image);
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        // Inset by one pixel so the 2-pixel pen stays within the clipped circle's bounds.
        painter.setPen(QPen(QColor(255, 255, 255, int(0.9 * 255)), 2));
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }

private:
    // A reference to the parent widget, which owns this picture and so lives at least as long.
    MagnifiablePreviewImage &m_owner;
};

namespace {

// The picture as assistive technology sees it: a graphic named "画像プレビュー"
// whose one named action is the centred lens's (its name follows the state).
class LensPictureAccessible : public QAccessibleWidget {
public:
    // Exposes the picture with the Graphic role instead of a generic widget's role.
    explicit LensPictureAccessible(QWidget *picture) : QAccessibleWidget(picture, QAccessible::Graphic) {}

    // Adds the first action's current text, which refresh switches between turning the centred
    // lens on and turning it off.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (const QAction *action = lensAction())
            names.append(action->text());
        return names;
    }

    // Only an exact match with the current action text triggers the lens toggle; any other name
    // goes to the base class.
    void doAction(const QString &name) override
    {
        QAction *action = lensAction();
        if (action && name == action->text())
            action->trigger();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // Action 0 is the centred-zoom action that the owner's constructor adds to the picture;
    // value() returns null if the list is empty.
    QAction *lensAction() const { return widget()->actions().value(0); }
};

// Returns null for every other object, so Qt goes on to the other installed factories and its
// defaults.
QAccessibleInterface *lensPictureAccessible(const QString &className, QObject *object)
{
    // LensPicture has no meta-object of its own: it is asked for as a QWidget.
    if (className == QLatin1String("QWidget") && dynamic_cast<LensPicture *>(object))
        return new LensPictureAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

// maxHeight is raised to at least 1, so the fitted height has a positive bound even for zero or
// negative input.
MagnifiablePreviewImage::MagnifiablePreviewImage(const QImage &image, bool pixelated, int maxHeight,
                                                 PreviewState *menuPointer, QWidget *parent)
    : QWidget(parent), m_image(image), m_pixelated(pixelated), m_maxHeight(std::max(1, maxHeight))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The static initialiser installs the accessibility factory once per process, on the first
    // construction.
    static const bool accessible = (QAccessible::installFactory(lensPictureAccessible), true);
    Q_UNUSED(accessible);
    auto *picture = new LensPicture(*this);
    m_picture = picture;
    layout->addWidget(picture);

    // The action is parented to the picture and added to its actions, so both the actions context
    // menu and the accessible interface find it as action 0.
    m_centerAction = new QAction(PreviewTexts::centerZoom, picture);
    picture->addAction(m_centerAction);
    connect(m_centerAction, &QAction::triggered, this, &MagnifiablePreviewImage::toggleCenteredZoom);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    // The symbols are drawn in the text colour, again when the theme changes.
    const auto symbol = [](QToolButton *button, const QString &name) {
        ThemedIcon::follow(
            button, [button, name] { return Symbols::icon(name, button->palette().color(QPalette::WindowText)); });
    };
    m_minus = new QToolButton(this);
    m_minus->setObjectName(QStringLiteral("zoomOut"));
    symbol(m_minus, QStringLiteral("minus"));
    m_minus->setAccessibleName(PreviewTexts::zoomOut);
    m_minus->setToolTip(PreviewTexts::zoomOut);
    m_zoomText = new QLabel(this);
    m_zoomText->setObjectName(QStringLiteral("zoomText"));
    m_zoomText->setTextFormat(Qt::PlainText);
    // The minimum width keeps the label from narrowing when the shown zoom text changes.
    m_zoomText->setMinimumWidth(24);
    m_zoomText->setAlignment(Qt::AlignCenter);
    m_plus = new QToolButton(this);
    m_plus->setObjectName(QStringLiteral("zoomIn"));
    symbol(m_plus, QStringLiteral("plus"));
    m_plus->setAccessibleName(PreviewTexts::zoomIn);
    m_plus->setToolTip(PreviewTexts::zoomIn);
    for (QToolButton *button : {m_minus, m_plus}) {
        button->setAutoRaise(false);
        button->setIconSize(QSize(12, 12));
    }
    controls->addWidget(m_minus);
    controls->addWidget(m_zoomText);
    controls->addWidget(m_plus);
    controls->addStretch(1);
    layout->addLayout(controls);
    connect(m_minus, &QToolButton::clicked, this, &MagnifiablePreviewImage::zoomOut);
    connect(m_plus, &QToolButton::clicked, this, &MagnifiablePreviewImage::zoomIn);

    // Without a PreviewState the lens follows only hovering over the picture itself.
    if (menuPointer)
        connect(menuPointer, &PreviewState::menuPreviewPointer, this, &MagnifiablePreviewImage::trackMenuPointer);
    // Sets the button states, the zoom label and the action text for the initial 2× zoom.
    refresh();
}

// No lens shows at 1×, for an unlaid-out picture, or when there is no pointer and centred zoom is
// off. The diameter is the smallest of width, height and 112. The focus is clamped to [r/z, w −
// r/z] so the magnified view never runs past the image edge, and the centre to [r, w − r] so the
// circle stays inside. For example, w=200, h=100, z=2, pointer (10,90): d=100, r=50, focus
// (25,75), centre (50,50). std::max keeps each lower bound no higher than its upper bound, as
// std::clamp requires.
std::optional<MagnifiablePreviewImage::Lens> MagnifiablePreviewImage::lens() const
{
    const QRect picture = static_cast<LensPicture *>(m_picture)->pictureRect();
    const qreal w = picture.width();
    const qreal h = picture.height();
    if (m_zoom == 1 || w <= 0 || h <= 0)
        return std::nullopt;
    std::optional<QPointF> focus = m_pointer;
    if (!focus && m_centeredZoom)
        focus = QPointF(w / 2, h / 2);
    if (!focus)
        return std::nullopt;
    const qreal z = m_zoom;
    const qreal d = std::min({w, h, qreal(112)});
    const qreal r = d / 2;
    Lens lens;
    lens.diameter = d;
    lens.focus = QPointF(std::clamp(focus->x(), r / z, std::max(r / z, w - r / z)),
                         std::clamp(focus->y(), r / z, std::max(r / z, h - r / z)));
    lens.centre = QPointF(std::clamp(focus->x(), r, std::max(r, w - r)), std::clamp(focus->y(), r, std::max(r, h - r)));
    return lens;
}

// Stops at 8×, the first value above 7. Each step up turns on the centred lens so the change is
// visible without hovering.
void MagnifiablePreviewImage::zoomIn()
{
    if (m_zoom > 7)
        return;
    ++m_zoom;
    m_centeredZoom = true;
    refresh();
}

// Stops at 1×. The centred lens stays on only above 1×, and lens() shows nothing at 1× in any
// case.
void MagnifiablePreviewImage::zoomOut()
{
    if (m_zoom < 2)
        return;
    --m_zoom;
    m_centeredZoom = m_zoom > 1;
    refresh();
}

// From 1× this first raises the zoom to 2×, so turning the centred lens on always produces a
// visible lens.
void MagnifiablePreviewImage::toggleCenteredZoom()
{
    m_zoom = std::max(m_zoom, 2);
    m_centeredZoom = !m_centeredZoom;
    refresh();
}

// A hidden picture or a point outside the drawn image clears the pointer. The comparison skips
// repaints while the menu pointer moves outside the image.
void MagnifiablePreviewImage::trackMenuPointer(std::optional<QPointF> globalPoint)
{
    std::optional<QPointF> point;
    if (globalPoint && m_picture->isVisible()) {
        const QPointF local = m_picture->mapFromGlobal(*globalPoint);
        if (QRectF(static_cast<LensPicture *>(m_picture)->pictureRect()).contains(local))
            point = local;
    }
    if (point != m_pointer)
        setPointer(point);
}

// Repaints only on a real change, since hover and menu moves arrive very often.
void MagnifiablePreviewImage::setPointer(std::optional<QPointF> point)
{
    if (point == m_pointer)
        return;
    m_pointer = point;
    m_picture->update();
}

// The enabled states mirror the guards in zoomIn and zoomOut: minus works from 2×, plus up to 7×.
// The label reads, for example, "3×", and its accessible name uses the spoken suffix.
void MagnifiablePreviewImage::refresh()
{
    m_minus->setEnabled(m_zoom >= 2);
    m_plus->setEnabled(m_zoom <= 7);
    m_zoomText->setText(QString::number(m_zoom) + PreviewTexts::zoomSuffix);
    m_zoomText->setAccessibleName(QString::number(m_zoom) + PreviewTexts::zoomSpoken);
    m_centerAction->setText(m_centeredZoom ? PreviewTexts::centerZoomOff : PreviewTexts::centerZoom);
    m_picture->update();
}

} // namespace ostrel
