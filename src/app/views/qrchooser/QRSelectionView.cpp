#include "app/views/qrchooser/QRSelectionView.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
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

QRSelectionView::QRSelectionView(AppModel &model, std::function<void()> close, QWidget *parent)
    : QWidget(parent), model_(model), close_(std::move(close))
{
    setObjectName(QStringLiteral("Ostrel.qrChooser"));
    resize(size);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("Ostrel.qrChooser.title"));
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    column->addWidget(title_);

    auto *subtitle = new QLabel(QRTexts::subtitle, this);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsHost_ = new QWidget(scroll);
    rowsHost_->setObjectName(QStringLiteral("Ostrel.qrChooser.list"));
    rows_ = new QVBoxLayout(rowsHost_);
    rows_->setContentsMargins(8, 0, 8, 0);
    rows_->setSpacing(0);
    scroll->setWidget(rowsHost_);
    column->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout();
    auto *cancel = new QPushButton(QRTexts::cancel, this);
    cancel->setObjectName(QStringLiteral("Ostrel.qrChooser.cancel"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (close_)
            close_();
    });
    saveAll_ = new QPushButton(QRTexts::saveAll, this);
    saveAll_->setObjectName(QStringLiteral("Ostrel.qrChooser.saveAll"));
    connect(saveAll_, &QPushButton::clicked, this, [this] {
        QPointer<QRSelectionView> self(this);
        model_.capture().saveAllQRCandidates();
        if (self && close_)
            close_();
    });
    footer->addWidget(cancel);
    footer->addStretch(1);
    footer->addWidget(saveAll_);
    column->addLayout(footer);

    connect(&model_.capture(), &CaptureSession::qrCandidatesChanged, this, &QRSelectionView::rebuild);
    connect(&model_, &AppModel::preferencesChanged, this, &QRSelectionView::refreshButtons);
    rebuild();
}

void QRSelectionView::rebuild()
{
    while (QLayoutItem *item = rows_->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<Clip> &candidates = model_.capture().qrCandidates();
    title_->setText(QString::number(candidates.size()) + QRTexts::titleSuffix);
    int index = 0;
    for (const Clip &clip : candidates) {
        auto *row = new QWidget(rowsHost_);
        row->setObjectName(QStringLiteral("Ostrel.qrChooser.row.%1").arg(index++));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(12);
        if (const std::optional<QByteArray> bytes = clip.imageData()) {
            const QImage image = QImage::fromData(*bytes);
            if (!image.isNull()) {
                auto *picture = new QLabel(row);
                picture->setObjectName(QStringLiteral("Ostrel.qrChooser.image"));
                picture->setFixedSize(64, 64);
                picture->setAlignment(Qt::AlignCenter);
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
        connect(choose, &QPushButton::clicked, this, [this, clip] {
            QPointer<QRSelectionView> self(this);
            model_.capture().acceptQRCandidate(clip);
            if (self && close_)
                close_();
        });
        line->addWidget(choose, 0, Qt::AlignVCenter);
        rows_->addWidget(row);
    }
    rows_->addStretch(1);
    refreshButtons();
}

void QRSelectionView::refreshButtons()
{
    const Preferences &preferences = model_.preferences();
    saveAll_->setEnabled(!preferences.paused && preferences.saveQR);
}

} // namespace ostrel
