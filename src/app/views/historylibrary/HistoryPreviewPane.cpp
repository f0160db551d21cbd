#include "app/views/historylibrary/HistoryPreviewPane.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/shell/theme/ControlStyles.h"
#include "app/shell/theme/ThemedIcon.h"
#include "app/views/historylibrary/FirstFitBox.h"
#include "app/views/historylibrary/HistoryLibraryStyle.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"
#include "app/views/historylibrary/HistorySymbols.h"
#include "app/views/historylibrary/RelativeDate.h"
#include "core/common/Text.h"
#include "core/previewload/ClipVisualPreviewLoad.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// The stand-in shows at most this many characters of a text.
constexpr qsizetype standInGraphemes = 2000;

QLabel *secondaryLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, HistoryLibraryStyle::secondary(parent));
    label->setPalette(palette);
    return label;
}

// A picture label that keeps the decoded image and scales it to its width.
class PictureLabel : public QLabel {
public:
    explicit PictureLabel(QWidget *parent) : QLabel(parent)
    {
        setAlignment(Qt::AlignCenter);
        setMinimumSize(1, 1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    }
    void setImage(const QImage &image)
    {
        image_ = image;
        rescale();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        rescale();
    }

private:
    void rescale()
    {
        if (image_.isNull())
            return;
        const QSize target = image_.size().scaled(size().boundedTo(image_.size()), Qt::KeepAspectRatio);
        setPixmap(QPixmap::fromImage(image_.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    QImage image_;
};

// The failure alert without the alert presenter: a message box of plain text.
void showExportFailure(QWidget *parent, const QString &detail)
{
    QMessageBox box(QMessageBox::Warning, HistoryLibraryTexts::exportFailed, HistoryLibraryTexts::exportFailed,
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(detail);
    box.exec();
}

} // namespace

QWidget *makeStandInPreview(AppModel &model, const Clip &clip, QWidget *parent)
{
    if (const std::optional<QByteArray> data = clip.imageData(); data && clip.text.isEmpty()) {
        auto *label = new PictureLabel(parent);
        QPointer<PictureLabel> target(label);
        auto image = std::make_shared<QImage>();
        model.runInBackground([bytes = *data, image] { *image = ClipVisualPreview::decodeFullSize(bytes); },
                              [target, image] {
                                  if (target && !image->isNull())
                                      target->setImage(*image);
                              });
        return label;
    }
    auto *text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setFont(model.contentFont());
    text->setPlainText(text::truncatedToGraphemes(clip.shownText().left(standInGraphemes * 4), standInGraphemes));
    text->viewport()->setAutoFillBackground(false);
    return text;
}

HistoryPreviewPane::HistoryPreviewPane(AppModel &model, HistoryLibraryState &state, const HistoryLibrarySeams &seams,
                                       QWidget *parent)
    : QWidget(parent), model_(model), state_(state), seams_(seams), stack_(new QStackedLayout(this)),
      empty_(new QWidget(this))
{
    auto *column = new QVBoxLayout(empty_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addStretch(1);
    auto *icon = new QLabel(empty_);
    icon->setPixmap(
        HistorySymbols::icon(QStringLiteral("doc.text.magnifyingglass"), HistoryLibraryStyle::tertiary(this), 32)
            .pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *title = new QLabel(HistoryLibraryTexts::previewTitle, empty_);
    title->setTextFormat(Qt::PlainText);
    title->setFont(HistoryLibraryStyle::headlineFont());
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *hint = secondaryLabel(HistoryLibraryTexts::previewHint, HistoryLibraryStyle::calloutFont(), empty_);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(1);
    stack_->addWidget(empty_);

    connect(&model_.capture(), &CaptureSession::busyChanged, this, &HistoryPreviewPane::updateImageMenu);
    connect(&model_, &AppModel::preferencesChanged, this, &HistoryPreviewPane::updateImageMenu);
    refresh();
}

void HistoryPreviewPane::refresh()
{
    const std::optional<Clip> clip = state_.selectedClip();
    if (!clip) {
        if (shown_ || clipView_) {
            shown_.reset();
            ++generation_;
            delete clipView_;
            clipView_ = nullptr;
            preview_ = nullptr;
        }
        stack_->setCurrentWidget(empty_);
        return;
    }
    if (shown_ && shown_->id == clip->id && clipView_) {
        shown_ = clip;
        kindLabel_->setText(clip->displayKind());
        dateLabel_->setText(RelativeDate::format(clip->createdAt, Clock::now()));
        return;
    }
    build(*clip);
}

void HistoryPreviewPane::build(const Clip &clip)
{
    ++generation_;
    shown_ = clip;
    delete clipView_;
    clipView_ = new QWidget(this);
    auto *column = new QVBoxLayout(clipView_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Header: the kind, then the AI button and the picture menu where they apply.
    auto *header = new QHBoxLayout;
    const QColor secondary = HistoryLibraryStyle::secondary(this);
    auto *symbol = new QLabel(clipView_);
    symbol->setPixmap(HistorySymbols::icon(clip.displaySymbol(), secondary, 14).pixmap(14, 14));
    header->addWidget(symbol);
    kindLabel_ = secondaryLabel(clip.displayKind(), font(), clipView_);
    header->addWidget(kindLabel_);
    header->addStretch(1);
    aiButton_ = nullptr;
    if (model_.isSelfCheck() && !clip.text.isEmpty() && seams_.onAI) {
        aiButton_ = new QPushButton(HistoryLibraryTexts::aiButton, clipView_);
        connect(aiButton_, &QPushButton::clicked, this, [this] {
            if (shown_ && seams_.onAI)
                seams_.onAI(*shown_);
        });
        header->addWidget(aiButton_);
    }
    imageMenuButton_ = nullptr;
    imageMenu_ = nullptr;
    readText_ = readQR_ = nullptr;
    if (clip.imageData()) {
        imageMenuButton_ = new QToolButton(clipView_);
        imageMenuButton_->setIcon(HistorySymbols::icon(QStringLiteral("ellipsis"), secondary, 16));
        imageMenuButton_->setFixedWidth(28);
        imageMenuButton_->setAutoRaise(true);
        imageMenuButton_->setPopupMode(QToolButton::InstantPopup);
        imageMenu_ = new QMenu(imageMenuButton_);
        imageMenu_->addAction(HistoryLibraryTexts::copyImage, this, &HistoryPreviewPane::copyImage);
        imageMenu_->addAction(HistoryLibraryTexts::exportPNG, this, &HistoryPreviewPane::exportImage);
        imageMenu_->addSeparator();
        readText_ = imageMenu_->addAction(HistoryLibraryTexts::readText, this, [this] { recognize(false); });
        readQR_ = imageMenu_->addAction(HistoryLibraryTexts::readQR, this, [this] { recognize(true); });
        imageMenuButton_->setMenu(imageMenu_);
        header->addWidget(imageMenuButton_);
    }
    column->addLayout(header);

    // The preview, made afresh for this clip.
    preview_ = seams_.makePreview ? seams_.makePreview(model_, clip, clipView_)
                                  : makeStandInPreview(model_, clip, clipView_);
    column->addWidget(preview_, 1);

    dateLabel_ = secondaryLabel(RelativeDate::format(clip.createdAt, Clock::now()), HistoryLibraryStyle::captionFont(),
                                clipView_);
    column->addWidget(dateLabel_);

    // Actions.
    actionArea_ = new FirstFitBox(clipView_);
    detailActions_ = new FirstFitBox(actionArea_);
    copyButton_ = new QPushButton(HistoryLibraryTexts::copy, detailActions_);
    ControlStyles::actionButton(copyButton_);
    copyButton_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(copyButton_, &QPushButton::clicked, this, [this] { copy(false); });
    connect(copyButton_, &QPushButton::customContextMenuRequested, this, [this](const QPoint &position) {
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(HistoryLibraryTexts::copyPlain, this, [this] { copy(true); });
        menu->popup(copyButton_->mapToGlobal(position));
    });
    saveButton_ = new QPushButton(HistoryLibraryTexts::saveToTemplates, detailActions_);
    ThemedIcon::follow(saveButton_, [button = saveButton_] {
        return HistorySymbols::icon(QStringLiteral("plus"), button->palette().color(QPalette::ButtonText), 14);
    });
    ControlStyles::actionButton(saveButton_);
    connect(saveButton_, &QPushButton::clicked, this, &HistoryPreviewPane::saveAsTemplate);
    deleteButton_ = new QPushButton(HistoryLibraryTexts::deleteButton, actionArea_);
    ControlStyles::actionButton(deleteButton_, true);
    connect(deleteButton_, &QPushButton::clicked, this, &HistoryPreviewPane::deleteClip);
    for (QPushButton *button : {copyButton_, saveButton_, deleteButton_})
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    QPushButton *copyButton = copyButton_;
    QPushButton *saveButton = saveButton_;
    QPushButton *deleteButton = deleteButton_;
    FirstFitBox *detail = detailActions_;
    const auto rowWidth
        = [copyButton, saveButton] { return copyButton->sizeHint().width() + 8 + saveButton->sizeHint().width(); };
    detailActions_->setArrangements({
        FirstFitBox::Arrangement{rowWidth,
                                 [copyButton, saveButton] {
                                     auto *row = new QHBoxLayout;
                                     row->setContentsMargins(0, 0, 0, 0);
                                     row->setSpacing(8);
                                     row->addWidget(copyButton);
                                     row->addWidget(saveButton);
                                     row->addStretch(1);
                                     return row;
                                 }},
        FirstFitBox::Arrangement{[] { return 0; },
                                 [copyButton, saveButton] {
                                     auto *stack = new QVBoxLayout;
                                     stack->setContentsMargins(0, 0, 0, 0);
                                     stack->setSpacing(8);
                                     stack->addWidget(copyButton, 0, Qt::AlignLeft);
                                     stack->addWidget(saveButton, 0, Qt::AlignLeft);
                                     return stack;
                                 }},
    });
    actionArea_->setArrangements({
        FirstFitBox::Arrangement{[rowWidth, deleteButton] { return rowWidth() + 6 + deleteButton->sizeHint().width(); },
                                 [detail, deleteButton, rowWidth] {
                                     auto *row = new QHBoxLayout;
                                     row->setContentsMargins(0, 0, 0, 0);
                                     row->setSpacing(0);
                                     detail->setMinimumWidth(rowWidth());
                                     row->addWidget(detail);
                                     row->addStretch(1);
                                     row->addSpacing(6);
                                     row->addWidget(deleteButton);
                                     return row;
                                 }},
        FirstFitBox::Arrangement{[] { return 0; },
                                 [detail, deleteButton] {
                                     auto *stack = new QVBoxLayout;
                                     stack->setContentsMargins(0, 0, 0, 0);
                                     stack->setSpacing(10);
                                     detail->setMinimumWidth(0);
                                     stack->addWidget(detail);
                                     stack->addWidget(deleteButton, 0, Qt::AlignLeft);
                                     return stack;
                                 }},
    });
    column->addWidget(actionArea_);

    stack_->addWidget(clipView_);
    stack_->setCurrentWidget(clipView_);
    updateImageMenu();
}

void HistoryPreviewPane::updateImageMenu()
{
    if (!readText_ || !readQR_)
        return;
    const bool busy = model_.capture().busy();
    readText_->setEnabled(model_.preferences().ocrEnabled && !busy);
    readQR_->setEnabled(model_.preferences().qrEnabled && !busy);
}

void HistoryPreviewPane::copy(bool plain)
{
    if (shown_)
        model_.copy(*shown_, CopyOptions{.plain = plain, .imageOnly = false, .paste = false});
}

void HistoryPreviewPane::saveAsTemplate()
{
    if (shown_)
        Q_EMIT model_.saveTemplateRequested(*shown_);
}

void HistoryPreviewPane::deleteClip()
{
    if (shown_)
        model_.editing().confirmDelete(*shown_);
}

void HistoryPreviewPane::copyImage()
{
    if (shown_)
        model_.copy(*shown_, CopyOptions{.plain = false, .imageOnly = true, .paste = false});
}

void HistoryPreviewPane::decodeShown(std::function<void(const QImage &)> use)
{
    if (!shown_)
        return;
    const std::optional<QByteArray> picture = shown_->imageData();
    if (!picture)
        return;
    const quint64 generation = generation_;
    auto image = std::make_shared<QImage>();
    QPointer<HistoryPreviewPane> self(this);
    model_.runInBackground([bytes = *picture, image] { *image = ClipVisualPreview::decodeFullSize(bytes); },
                           [self, generation, image, use = std::move(use)] {
                               if (!self)
                                   return;
                               if (self->generation_ == generation && !image->isNull())
                                   use(*image);
                               Q_EMIT self->decodeFinished();
                           });
}

void HistoryPreviewPane::recognize(bool qr)
{
    decodeShown([this, qr](const QImage &image) { model_.capture().recognize(image, qr, std::nullopt); });
}

void HistoryPreviewPane::exportImage()
{
    decodeShown([this](const QImage &image) {
        const std::optional<QByteArray> png = CopyAndPaste::encodedPNG(image);
        if (!png)
            return;
        const QString defaultName = QStringLiteral("Ostrel.png");
        std::optional<QString> path;
        if (seams_.chooseExportPath) {
            path = seams_.chooseExportPath(this, defaultName);
        } else {
            const QString chosen
                = QFileDialog::getSaveFileName(this, QString(), defaultName, QStringLiteral("PNG (*.png)"));
            if (!chosen.isEmpty())
                path = chosen;
        }
        if (!path || path->isEmpty())
            return;
        const Result<void> written = CopyAndPaste::writeExport(*png, *path);
        if (written)
            return;
        if (seams_.showFailure)
            seams_.showFailure(HistoryLibraryTexts::exportFailed, written.error().message);
        else
            showExportFailure(this, written.error().message);
    });
}

} // namespace ostrel
