/*
 * Shows the selected clip: an empty hint page while nothing is selected, otherwise a view built
 * for that clip with its kind, an optional AI button, a picture menu, the preview, the relative
 * date and the copy, save and delete buttons. refresh rebuilds the view only when the selected id
 * changes; for the same clip it updates the kind and date labels in place. Pictures are decoded
 * off the main thread, and m_generation, raised on every rebuild or clearing, lets a late decode
 * see that its clip is gone. The buttons act on m_shown, the clip held at the last refresh.
 */
#include "app/views/historylibrary/HistoryPreviewPane.h"

#include "app/kit/symbols/Symbols.h"
#include "app/kit/theme/ControlStyles.h"
#include "app/kit/theme/ThemedIcon.h"
#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/views/historylibrary/FirstFitBox.h"
#include "app/views/historylibrary/HistoryLibraryStyle.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"
#include "app/views/historylibrary/RelativeDate.h"
#include "core/common/Text.h"
#include "core/previewload/ClipVisualPreviewLoad.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// The stand-in shows at most this many characters of a text.
constexpr qsizetype standInGraphemes = 2000;

// Plain text in the given font, coloured with the secondary colour taken from the parent's
// palette.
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
    // The ignored horizontal policy stops the pixmap's width from widening the layout, and the 1×1
    // minimum lets the label shrink freely.
    explicit PictureLabel(QWidget *parent) : QLabel(parent)
    {
        setAlignment(Qt::AlignCenter);
        setMinimumSize(1, 1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    }
    void setImage(const QImage &image)
    {
        m_image = image;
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
        if (m_image.isNull())
            return;
        // Scaled to fit inside the label but never beyond the image's own size: an 800×600 image
        // in a 400×400 label becomes 400×300, and in a 1000×1000 label it stays 800×600.
        const QSize target = m_image.size().scaled(size().boundedTo(m_image.size()), Qt::KeepAspectRatio);
        setPixmap(QPixmap::fromImage(m_image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    QImage m_image;
};

} // namespace

QWidget *makeStandInPreview(const BackgroundRunner &runInBackground, const QFont &font, const Clip &clip,
                            QWidget *parent)
{
    // Only a clip with a picture and no text gets the picture label; any clip with text gets the
    // text view.
    if (clip.hasImage() && clip.text.isEmpty()) {
        auto *label = new PictureLabel(parent);
        // The label can be deleted before decoding ends, so the finishing step reaches it through
        // a QPointer and skips it once it is gone.
        QPointer<PictureLabel> target(label);
        // Both steps share the image through a shared pointer: the background step fills it and
        // the main-thread step reads it.
        auto image = std::make_shared<QImage>();
        // The picture is read (perhaps from the store) and decoded off the main thread.
        runWith(
            runInBackground,
            [clip, image] {
                // With no image data the image stays null, and the finishing step leaves the label
                // empty.
                if (const std::optional<QByteArray> data = clip.imageData())
                    *image = ClipVisualPreview::decodeFullSize(*data);
            },
            [target, image] {
                if (target && !image->isNull())
                    target->setImage(*image);
            });
        return label;
    }
    auto *text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    text->setFont(font);
    // Cuts the text to 8000 code units before counting graphemes, so a very long clip is not
    // scanned whole, then keeps at most 2000 graphemes.
    text->setPlainText(text::truncatedToGraphemes(clip.shownText().left(standInGraphemes * 4), standInGraphemes));
    // The viewport paints no background of its own, so the pane's background shows through.
    text->viewport()->setAutoFillBackground(false);
    return text;
}

HistoryPreviewPane::HistoryPreviewPane(const HistoryLibraryModel &model, HistoryLibraryState &state,
                                       const ViewServices &services, const HistoryLibrarySeams &seams, QWidget *parent)
    : QWidget(parent), m_model(model), m_state(state), m_services(services), m_seams(seams),
      m_stack(new QStackedLayout(this)), m_empty(new QWidget(this))
{
    auto *column = new QVBoxLayout(m_empty);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addStretch(1);
    auto *icon = new QLabel(m_empty);
    icon->setPixmap(Symbols::icon(QStringLiteral("doc.text.magnifyingglass"), HistoryLibraryStyle::tertiary(this), 32)
                        .pixmap(32, 32));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *title = new QLabel(HistoryLibraryTexts::previewTitle, m_empty);
    title->setTextFormat(Qt::PlainText);
    title->setFont(HistoryLibraryStyle::headlineFont());
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *hint = secondaryLabel(HistoryLibraryTexts::previewHint, HistoryLibraryStyle::calloutFont(), m_empty);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(1);
    // m_empty is the stack's first page, the one shown while nothing is selected.
    m_stack->addWidget(m_empty);

    // The reading entries depend on the capture's busy state and on the recognition switches, so a
    // change to either re-checks them.
    connect(&m_model.capture, &CaptureSession::busyChanged, this, &HistoryPreviewPane::updateImageMenu);
    connect(&m_model.preferences, &PreferenceState::changed, this, &HistoryPreviewPane::updateImageMenu);
    refresh();
}

void HistoryPreviewPane::refresh()
{
    const std::optional<Clip> clip = m_state.selectedClip();
    if (!clip) {
        // Nothing selected: the built view is dropped and the generation raised, so a decode still
        // running for it is ignored.
        if (m_shown || m_clipView) {
            m_shown.reset();
            ++m_generation;
            delete m_clipView;
            m_clipView = nullptr;
            m_preview = nullptr;
        }
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // Same clip with its view already built: only the kind and date labels change, which keeps the
    // preview and any decode in flight.
    if (m_shown && m_shown->id == clip->id && m_clipView) {
        m_shown = clip;
        m_kindLabel->setText(clip->displayKind());
        m_dateLabel->setText(RelativeDate::format(clip->createdAt, Clock::now()));
        return;
    }
    // A different clip, or a first one, gets a fresh view.
    build(*clip);
}

void HistoryPreviewPane::build(const Clip &clip)
{
    // Raising the generation first turns any pending decode for the previous clip into a no-op.
    ++m_generation;
    m_shown = clip;
    // Deleting the old view also deletes every widget built inside it.
    delete m_clipView;
    m_clipView = new QWidget(this);
    auto *column = new QVBoxLayout(m_clipView);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Header: the kind, then the AI button and the picture menu where they apply.
    auto *header = new QHBoxLayout;
    const QColor secondary = HistoryLibraryStyle::secondary(this);
    auto *symbol = new QLabel(m_clipView);
    symbol->setPixmap(Symbols::icon(clip.displaySymbol(), secondary, 14).pixmap(14, 14));
    header->addWidget(symbol);
    m_kindLabel = secondaryLabel(clip.displayKind(), font(), m_clipView);
    header->addWidget(m_kindLabel);
    header->addStretch(1);
    // These pointers are reset because they pointed into the deleted view; updateImageMenu relies
    // on the read entries being null for a clip with no picture.
    m_aiButton = nullptr;
    // The AI button needs both offersAI to accept this clip and the onAI seam to be set.
    if (m_model.offersAI && m_model.offersAI(clip) && m_seams.onAI) {
        m_aiButton = new QPushButton(HistoryLibraryTexts::aiButton, m_clipView);
        connect(m_aiButton, &QPushButton::clicked, this, [this] {
            // The click acts on the clip shown at that moment, not a copy taken when the button
            // was built.
            if (m_shown && m_seams.onAI)
                m_seams.onAI(*m_shown);
        });
        header->addWidget(m_aiButton);
    }
    m_imageMenuButton = nullptr;
    m_imageMenu = nullptr;
    m_readText = m_readQR = nullptr;
    if (clip.hasImage()) {
        m_imageMenuButton = new QToolButton(m_clipView);
        m_imageMenuButton->setIcon(Symbols::icon(QStringLiteral("ellipsis"), secondary, 16));
        m_imageMenuButton->setFixedWidth(28);
        m_imageMenuButton->setAutoRaise(true);
        m_imageMenuButton->setPopupMode(QToolButton::InstantPopup);
        m_imageMenu = new QMenu(m_imageMenuButton);
        m_imageMenu->addAction(HistoryLibraryTexts::copyImage, this, &HistoryPreviewPane::copyImage);
        m_imageMenu->addAction(HistoryLibraryTexts::exportPNG, this, &HistoryPreviewPane::exportImage);
        m_imageMenu->addSeparator();
        m_readText = m_imageMenu->addAction(HistoryLibraryTexts::readText, this, [this] { recognize(false); });
        m_readQR = m_imageMenu->addAction(HistoryLibraryTexts::readQR, this, [this] { recognize(true); });
        m_imageMenuButton->setMenu(m_imageMenu);
        header->addWidget(m_imageMenuButton);
    }
    column->addLayout(header);

    // The preview, made afresh for this clip.
    m_preview = m_seams.makePreview
        ? m_seams.makePreview(clip, m_clipView)
        : makeStandInPreview(m_model.runInBackground, m_model.preferences.contentFont(), clip, m_clipView);
    column->addWidget(m_preview, 1);

    m_dateLabel = secondaryLabel(RelativeDate::format(clip.createdAt, Clock::now()), HistoryLibraryStyle::captionFont(),
                                 m_clipView);
    column->addWidget(m_dateLabel);

    // Actions.
    m_actionArea = new FirstFitBox(m_clipView);
    m_detailActions = new FirstFitBox(m_actionArea);
    m_copyButton = new QPushButton(HistoryLibraryTexts::copy, m_detailActions);
    ControlStyles::actionButton(m_copyButton);
    // Right-clicking the copy button opens a one-entry menu for copying without formatting.
    m_copyButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_copyButton, &QPushButton::clicked, this, [this] { copy(false); });
    connect(m_copyButton, &QPushButton::customContextMenuRequested, this, [this](const QPoint &position) {
        auto *menu = new QMenu(this);
        // The menu deletes itself once closed, so menus from repeated right-clicks do not pile up.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(HistoryLibraryTexts::copyPlain, this, [this] { copy(true); });
        menu->popup(m_copyButton->mapToGlobal(position));
    });
    m_saveButton = new QPushButton(HistoryLibraryTexts::saveToTemplates, m_detailActions);
    ThemedIcon::follow(m_saveButton, [button = m_saveButton] {
        return Symbols::icon(QStringLiteral("plus"), button->palette().color(QPalette::ButtonText), 14);
    });
    ControlStyles::actionButton(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &HistoryPreviewPane::saveAsTemplate);
    m_deleteButton = new QPushButton(HistoryLibraryTexts::deleteButton, m_actionArea);
    ControlStyles::actionButton(m_deleteButton, true);
    connect(m_deleteButton, &QPushButton::clicked, this, &HistoryPreviewPane::deleteClip);
    // Fixed sizes keep the buttons at their size hints, which the width functions below add up.
    for (QPushButton *button : {m_copyButton, m_saveButton, m_deleteButton})
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Local copies of the pointers are captured so the arrangement lambdas do not go through this.
    QPushButton *copyButton = m_copyButton;
    QPushButton *saveButton = m_saveButton;
    QPushButton *deleteButton = m_deleteButton;
    FirstFitBox *detail = m_detailActions;
    // The width of copy and save side by side with their 8 px spacing: size hints of 80 and 120
    // give 208.
    const auto rowWidth
        = [copyButton, saveButton] { return copyButton->sizeHint().width() + 8 + saveButton->sizeHint().width(); };
    m_detailActions->setArrangements({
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
    m_actionArea->setArrangements({
        FirstFitBox::Arrangement{[rowWidth, deleteButton] { return rowWidth() + 6 + deleteButton->sizeHint().width(); },
                                 [detail, deleteButton, rowWidth] {
                                     auto *row = new QHBoxLayout;
                                     row->setContentsMargins(0, 0, 0, 0);
                                     row->setSpacing(0);
                                     // In the row the detail box keeps at least rowWidth; the
                                     // column arrangement resets that minimum to 0.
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
    column->addWidget(m_actionArea);

    m_stack->addWidget(m_clipView);
    m_stack->setCurrentWidget(m_clipView);
    // The new reading entries get their enabled state straight away.
    updateImageMenu();
}

void HistoryPreviewPane::updateImageMenu()
{
    // No picture menu was built for the shown clip, so there is nothing to update.
    if (!m_readText || !m_readQR)
        return;
    const bool busy = m_model.capture.busy();
    const Preferences &preferences = m_model.preferences.value();
    // Each reading entry is enabled only when its recognition switch is on and no capture is
    // running.
    m_readText->setEnabled(preferences.ocrEnabled && !busy);
    m_readQR->setEnabled(preferences.qrEnabled && !busy);
}

void HistoryPreviewPane::copy(bool plain)
{
    // Copies the whole clip without pasting; plain is false from the button and true from its
    // context menu.
    if (m_shown)
        m_model.copying.copy(*m_shown, CopyOptions{.plain = plain, .imageOnly = false, .paste = false});
}

void HistoryPreviewPane::saveAsTemplate()
{
    if (m_shown)
        m_model.requests.saveAsTemplate(*m_shown);
}

void HistoryPreviewPane::deleteClip()
{
    if (m_shown)
        m_model.editing.confirmDelete(*m_shown);
}

void HistoryPreviewPane::copyImage()
{
    // Copies only the clip's picture.
    if (m_shown)
        m_model.copying.copy(*m_shown, CopyOptions{.plain = false, .imageOnly = true, .paste = false});
}

void HistoryPreviewPane::decodeShown(std::function<void(const QImage &)> use)
{
    if (!m_shown)
        return;
    if (!m_shown->hasImage())
        return;
    // The generation at the time of the request; the decoded image is used only if no rebuild or
    // clearing has happened since.
    const quint64 generation = m_generation;
    auto image = std::make_shared<QImage>();
    QPointer<HistoryPreviewPane> self(this);
    runWith(
        m_model.runInBackground,
        [clip = *m_shown, image] {
            if (const std::optional<QByteArray> picture = clip.imageData())
                *image = ClipVisualPreview::decodeFullSize(*picture);
        },
        [self, generation, image, use = std::move(use)] {
            // The pane may have been deleted by the time decoding ends.
            if (!self)
                return;
            if (self->m_generation == generation && !image->isNull())
                use(*image);
            // decodeFinished is emitted whether or not the image was used, as long as the pane
            // still exists.
            Q_EMIT self->decodeFinished();
        });
}

void HistoryPreviewPane::recognize(bool qr)
{
    decodeShown([this, qr](const QImage &image) { m_model.capture.recognize(image, qr, std::nullopt); });
}

void HistoryPreviewPane::exportImage()
{
    decodeShown([this](const QImage &image) {
        // The image is encoded to PNG before a file is chosen; a failed encoding ends the export
        // without a message.
        const std::optional<QByteArray> png = CopyAndPaste::encodedPNG(image);
        if (!png)
            return;
        // Without a file chooser the export stops here.
        if (!m_services.chooseFile)
            return;
        const std::optional<QString> path = m_services.chooseFile(
            this, {FileRequest::Mode::save, QStringLiteral("PNG (*.png)"), QStringLiteral("Ostrel.png")});
        // A cancelled or empty choice ends the export.
        if (!path || path->isEmpty())
            return;
        const Result<void> written = CopyAndPaste::writeExport(*png, *path);
        if (written)
            return;
        // A write failure is reported only when an alert presenter is available.
        if (m_services.alerts)
            m_services.alerts->run(Alert{HistoryLibraryTexts::exportFailed,
                                         written.error().message,
                                         {HistoryLibraryTexts::ok},
                                         std::nullopt,
                                         AlertKind::error});
    });
}

} // namespace ostrel
