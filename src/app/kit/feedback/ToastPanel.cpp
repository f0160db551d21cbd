#include "app/kit/feedback/ToastPanel.h"

#include "app/kit/artwork/Artwork.h"
#include "app/kit/feedback/FeedbackController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ostrel {

namespace {
constexpr int cornerRadius = 16;
constexpr int iconSize = 26;
constexpr int inset = 18;
constexpr int spacing = 12;

QPainterPath cardPath(QSizeF size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    return path;
}
} // namespace

ToastPanel::ToastPanel(const QString &text, bool success)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                  | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint),
      m_text(text), m_success(success)
{
    setObjectName(QStringLiteral("ostrelToast"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(text);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(spacing);

    auto *icon = new QLabel(this);
    const qreal ratio = devicePixelRatioF();
    const QImage picture = Artwork::image(success ? QStringLiteral("toast-success") : QStringLiteral("toast-failure"),
                                          QSize(iconSize, iconSize), ratio);
    icon->setPixmap(QPixmap::fromImage(picture));
    icon->setFixedSize(iconSize, iconSize);
    icon->setAccessibleName(QString());
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    m_label = new QLabel(text, this);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont font = m_label->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    m_label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The whole height is the label's (it centres its lines itself): a
    // layout alignment would cut it to its one-line size hint.
    layout->addWidget(m_label, 1);

    // Always 310 wide; 80 high, or taller when the wrapped text needs more
    // lines, so that every line shows.
    // (Measured with the font the label shows, once it is polished.)
    m_label->ensurePolished();
    const int labelWidth = FeedbackController::panelWidth - 2 * inset - iconSize - spacing;
    const int needed = m_label->heightForWidth(labelWidth) + 2 * inset;
    setFixedSize(FeedbackController::panelWidth,
                 std::clamp(needed, FeedbackController::panelHeight, FeedbackController::maximumPanelHeight));
}

void ToastPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.96);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.14);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawPath(cardPath(size()));
}

void ToastPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Without a compositor a translucent window shows black where it is clear:
    // the mask keeps only the card.
    setMask(QRegion(cardPath(size()).toFillPolygon().toPolygon()));
}

} // namespace ostrel
