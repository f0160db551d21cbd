/*
 * Builds the QR chooser's content once, then keeps its list in step with the capture session: each
 * qrCandidatesChanged rebuilds the rows, and each preferences change re-evaluates whether saving
 * all is allowed. A row's button accepts that one candidate and the footer's button saves all;
 * both then call the close callback, but only if the view still exists after the session call.
 * Cancel only calls the close callback. Rows sit in a vertical layout inside a scroll area that
 * never scrolls sideways.
 */
#include "app/views/qrchooser/QRSelectionView.h"

#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/views/qrchooser/ClampedText.h"
#include "app/views/qrchooser/QRTexts.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ostrel {

QRSelectionView::QRSelectionView(CaptureSession &capture, PreferenceState &preferences, std::function<void()> close,
                                 QWidget *parent)
    : QWidget(parent), m_capture(capture), m_preferences(preferences), m_close(std::move(close))
{
    setObjectName(QStringLiteral("Ostrel.qrChooser"));
    // Starts at the class's 600 by 430 size.
    resize(size);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("Ostrel.qrChooser.title"));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    auto *subtitle = new QLabel(QRTexts::subtitle, this);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    auto *scroll = new QScrollArea(this);
    // Rows take the scroll area's width, so payload text wraps at it instead of widening the list.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsHost = new QWidget(scroll);
    m_rowsHost->setObjectName(QStringLiteral("Ostrel.qrChooser.list"));
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(8, 0, 8, 0);
    m_rows->setSpacing(0);
    scroll->setWidget(m_rowsHost);
    column->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout();
    auto *cancel = new QPushButton(QRTexts::cancel, this);
    cancel->setObjectName(QStringLiteral("Ostrel.qrChooser.cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    m_saveAll = new QPushButton(QRTexts::saveAll, this);
    m_saveAll->setObjectName(QStringLiteral("Ostrel.qrChooser.saveAll"));
    connect(m_saveAll, &QPushButton::clicked, this, [this] {
        // The session call may end with this view deleted; the guard is checked before m_close, a
        // member, is read.
        QPointer<QRSelectionView> self(this);
        m_capture.saveAllQRCandidates();
        if (self && m_close)
            m_close();
    });
    footer->addWidget(cancel);
    footer->addStretch(1);
    footer->addWidget(m_saveAll);
    column->addLayout(footer);

    connect(&m_capture, &CaptureSession::qrCandidatesChanged, this, &QRSelectionView::rebuild);
    connect(&m_preferences, &PreferenceState::changed, this, &QRSelectionView::refreshButtons);
    // Fills the rows, title and button state from the current candidates.
    rebuild();
}

void QRSelectionView::rebuild()
{
    // Takes out every item, rows and the trailing stretch alike; the stretch has no widget and
    // goes with its item.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // Deleted after control returns to the event loop, so a row whose button's click led to
        // this rebuild is not destroyed while the click is handled.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<Clip> &candidates = m_capture.qrCandidates();
    // Three candidates give "3" followed by the suffix.
    m_title->setText(QString::number(candidates.size()) + QRTexts::titleSuffix);
    int index = 0;
    for (const Clip &clip : candidates) {
        auto *row = new QWidget(m_rowsHost);
        row->setObjectName(QStringLiteral("Ostrel.qrChooser.row.%1").arg(index++));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(12);
        // A picture is shown only when the clip has image data that decodes; otherwise the row
        // starts with the text.
        if (const std::optional<QByteArray> bytes = clip.imageData()) {
            const QImage image = QImage::fromData(*bytes);
            if (!image.isNull()) {
                auto *picture = new QLabel(row);
                picture->setObjectName(QStringLiteral("Ostrel.qrChooser.image"));
                picture->setFixedSize(64, 64);
                picture->setAlignment(Qt::AlignCenter);
                // Fitted inside 64 by 64 with its proportions kept: 200 by 100 becomes 64 by 32,
                // centred in the label.
                picture->setPixmap(
                    QPixmap::fromImage(image.scaled(QSize(64, 64), Qt::KeepAspectRatio, Qt::FastTransformation)));
                line->addWidget(picture, 0, Qt::AlignVCenter);
            }
        }
        auto *text = new ClampedText(clip.text, 3, row);
        text->setObjectName(QStringLiteral("Ostrel.qrChooser.payload"));
        line->addWidget(text, 1, Qt::AlignVCenter);
        auto *choose = new QPushButton(QRTexts::choose, row);
        choose->setObjectName(QStringLiteral("Ostrel.qrChooser.choose"));
        // The clip is captured by value, so the button keeps its own copy whatever happens to the
        // candidate list.
        connect(choose, &QPushButton::clicked, this, [this, clip] {
            QPointer<QRSelectionView> self(this);
            m_capture.acceptQRCandidate(clip);
            if (self && m_close)
                m_close();
        });
        line->addWidget(choose, 0, Qt::AlignVCenter);
        m_rows->addWidget(row);
    }
    // Added after the rows so they stay at the top when they do not fill the area.
    m_rows->addStretch(1);
    refreshButtons();
}

void QRSelectionView::refreshButtons()
{
    const Preferences &preferences = m_preferences.value();
    // Saving all is offered only while capture is not paused and QR saving is on.
    m_saveAll->setEnabled(!preferences.paused && preferences.saveQR);
}

} // namespace ostrel
