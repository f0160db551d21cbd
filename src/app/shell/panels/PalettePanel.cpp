#include "app/shell/panels/PalettePanel.h"

#include "app/shell/panels/PanelCard.h"
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ostrel {

namespace {
constexpr int inset = 1; // inside the border
} // namespace

PalettePanel::PalettePanel(QWidget *content, QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                  | Qt::NoDropShadowWindowHint),
      m_content(content)
{
    setObjectName(QStringLiteral("Ostrel.palettePanel"));
    setWindowTitle(QStringLiteral("Ostrel 履歴"));
    resize(defaultWidth, defaultHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    if (m_content)
        layout->addWidget(m_content);
}

PalettePanel::~PalettePanel()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

void PalettePanel::showAt(const QRect &frame)
{
    setGeometry(frame);
    show();
    raise();
    // A window that bypasses the window manager gets the focus directly.
    activateWindow();
}

void PalettePanel::paintEvent(QPaintEvent *) { PanelCard::paint(*this); }

void PalettePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PanelCard::shape(*this);
}

void PalettePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void PalettePanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    Q_EMIT hidden();
}

bool PalettePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !keyHandler)
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != this)
        return false;
    // An ignored key travels up to the parents and passes here again; passing
    // has no effect, and a consumed key stops at once.
    return keyHandler(static_cast<QKeyEvent *>(event));
}

} // namespace ostrel
