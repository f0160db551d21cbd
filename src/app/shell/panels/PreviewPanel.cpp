/*
 * Shows the clip preview in a floating window that does not take the focus when it appears, filled
 * by a factory's content or by a built-in card that follows the model's preview state. The panel
 * reports the pointer entering and leaving it. Only while setTakesKeys(true) holds the keyboard
 * grab does it receive key presses, which it passes on as keyPressed signals. Hiding releases the
 * grab first.
 */
#include "app/shell/panels/PreviewPanel.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/shell/panels/PanelCard.h"

#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace ostrel {

namespace {
constexpr int inset = 1; // inside the border
} // namespace

PreviewPanel::PreviewPanel(AppModel &model, const ContentFactory &factory, QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint
                  | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("Ostrel.previewPanel"));
    setWindowTitle(QStringLiteral("Ostrel プレビュー"));
    // Together with WindowDoesNotAcceptFocus and NoFocus, this shows the panel without moving the
    // focus away from the window that has it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    resize(defaultWidth, defaultHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    // Without a factory the built-in card is used; a factory that returns null leaves only the
    // painted card.
    m_content = factory ? factory(model) : standInContent(model);
    if (m_content)
        layout->addWidget(m_content);
}

void PreviewPanel::showAt(const QRect &frame)
{
    setGeometry(frame);
    show();
    raise();
}

QWidget *PreviewPanel::standInContent(AppModel &model)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("Ostrel.previewStandIn"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *kind = new QLabel(card);
    kind->setObjectName(QStringLiteral("Ostrel.previewStandIn.kind"));
    auto *title = new QLabel(card);
    title->setObjectName(QStringLiteral("Ostrel.previewStandIn.title"));
    title->setWordWrap(true);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    QFont font = title->font();
    font.setPixelSize(14);
    title->setFont(font);
    auto *picture = new QLabel(card);
    picture->setObjectName(QStringLiteral("Ostrel.previewStandIn.image"));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(kind);
    layout->addWidget(title);
    layout->addWidget(picture, 1);
    PreviewState *state = &model.previewState();
    // The refresh reads the current preview each time, so the call below fills the card and each
    // previewChanged keeps it in step; with the card as context, the connection ends with the
    // card.
    const auto refresh = [state, kind, title, picture] {
        const std::optional<Clip> &clip = state->preview();
        kind->setText(clip ? ClipKinds::label(clip->kind) : QString());
        // Long titles are cut to 2000 characters before the word-wrapping label lays them out.
        title->setText(clip ? clip->displayTitle().left(2000) : QString());
        QImage image;
        if (clip) {
            if (const auto data = clip->imageData())
                image = QImage::fromData(*data);
        }
        // The image is scaled to fit 320×300 while keeping its shape, so 1280×720 becomes 320×180;
        // without image data, or with data that QImage cannot read, the picture label is hidden.
        picture->setPixmap(image.isNull() ? QPixmap()
                                          : QPixmap::fromImage(image.scaled(QSize(320, 300), Qt::KeepAspectRatio,
                                                                            Qt::SmoothTransformation)));
        picture->setVisible(!image.isNull());
    };
    QObject::connect(state, &PreviewState::previewChanged, card, refresh);
    refresh();
    return card;
}

void PreviewPanel::paintEvent(QPaintEvent *) { PanelCard::paint(*this); }

void PreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PanelCard::shape(*this);
}

void PreviewPanel::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    Q_EMIT pointerEntered();
}

void PreviewPanel::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    Q_EMIT pointerLeft();
}

void PreviewPanel::setTakesKeys(bool value)
{
    // A repeated value does nothing, so each grab comes with one keysTaken and each release with
    // one keysReleasing.
    if (value == m_takesKeys)
        return;
    m_takesKeys = value;
    if (value) {
        grabKeyboard();
        Q_EMIT keysTaken();
    } else {
        // Emitted while the grab is still held.
        Q_EMIT keysReleasing();
        releaseKeyboard();
    }
}

void PreviewPanel::keyPressEvent(QKeyEvent *event)
{
    // The native scan code and modifiers travel with Qt's key; accepting the event keeps it from
    // going on to a parent.
    Q_EMIT keyPressed(event->key(), event->modifiers(), TypedKey{event->nativeScanCode(), event->nativeModifiers()});
    event->accept();
}

void PreviewPanel::hideEvent(QHideEvent *event)
{
    // Released before the base hide so that a hidden panel never keeps the keyboard grab.
    setTakesKeys(false);
    QWidget::hideEvent(event);
}

} // namespace ostrel
