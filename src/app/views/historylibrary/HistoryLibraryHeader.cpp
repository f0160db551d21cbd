#include "app/views/historylibrary/HistoryLibraryHeader.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/shell/theme/ControlStyles.h"
#include "app/shell/theme/ThemedIcon.h"
#include "app/views/historylibrary/FirstFitBox.h"
#include "app/views/historylibrary/HistoryLibraryStyle.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"
#include "app/views/historylibrary/HistorySymbols.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// A button whose symbol is drawn in its text colour (red when destructive),
// redrawn when the theme changes.
QPushButton *actionButton(const QString &text, const QString &symbol, bool destructive, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    ThemedIcon::follow(button, [button, symbol, destructive] {
        const QColor red(0xD7, 0x37, 0x2F);
        return HistorySymbols::icon(symbol, destructive ? red : button->palette().color(QPalette::ButtonText), 16);
    });
    ControlStyles::actionButton(button, destructive);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

HistoryLibraryHeader::HistoryLibraryHeader(AppModel &model, HistoryLibraryState &state, QWidget *parent)
    : QWidget(parent), model_(model), state_(state), titleRow_(new FirstFitBox(this)), title_(new QLabel(titleRow_)),
      count_(new QLabel(this)), search_(new QLineEdit(this)), kind_(new QComboBox(this))
{
    captureText_ = actionButton(HistoryLibraryTexts::captureText, QStringLiteral("viewfinder"), false, titleRow_);
    captureQR_ = actionButton(HistoryLibraryTexts::captureQR, QStringLiteral("qrcode.viewfinder"), false, titleRow_);
    clear_ = actionButton(HistoryLibraryTexts::clearHistory, QStringLiteral("trash"), true, titleRow_);
    clear_->setObjectName(QStringLiteral("Ostrel.clearHistory"));
    connect(captureText_, &QPushButton::clicked, this, [this] { Q_EMIT model_.captureRequested(false); });
    connect(captureQR_, &QPushButton::clicked, this, [this] { Q_EMIT model_.captureRequested(true); });
    connect(clear_, &QPushButton::clicked, this, [this] { model_.editing().confirmClearHistory(); });

    title_->setText(HistoryLibraryTexts::title);
    title_->setFont(HistoryLibraryStyle::titleFont());
    title_->setTextFormat(Qt::PlainText);
    title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Title row: wide, or the title and the clear button above the capture buttons.
    titleRow_->setArrangements({
        FirstFitBox::Arrangement{[this] {
                                     return title_->sizeHint().width() + 12 + 8 + captureText_->sizeHint().width() + 12
                                         + captureQR_->sizeHint().width() + 12 + 8 + clear_->sizeHint().width();
                                 },
                                 [this] {
                                     auto *row = new QHBoxLayout;
                                     row->setContentsMargins(0, 0, 0, 0);
                                     row->setSpacing(12);
                                     row->addWidget(title_);
                                     row->addStretch(1);
                                     row->addSpacing(8);
                                     row->addWidget(captureText_);
                                     row->addWidget(captureQR_);
                                     row->addStretch(1);
                                     row->addSpacing(8);
                                     row->addWidget(clear_);
                                     return row;
                                 }},
        FirstFitBox::Arrangement{[] { return 0; },
                                 [this] {
                                     auto *rows = new QVBoxLayout;
                                     rows->setContentsMargins(0, 0, 0, 0);
                                     rows->setSpacing(8);
                                     auto *first = new QHBoxLayout;
                                     first->addWidget(title_);
                                     first->addStretch(1);
                                     first->addWidget(clear_);
                                     auto *second = new QHBoxLayout;
                                     second->addWidget(captureText_);
                                     second->addWidget(captureQR_);
                                     second->addStretch(1);
                                     rows->addLayout(first);
                                     rows->addLayout(second);
                                     return rows;
                                 }},
    });
    column->addWidget(titleRow_);

    // Filter row.
    auto *filter = new QHBoxLayout;
    filter->setSpacing(18);
    count_->setTextFormat(Qt::PlainText);
    count_->setMinimumWidth(44);
    QFont digits = count_->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamilies({digits.family()});
    count_->setFont(digits);
    QPalette secondaryPalette = count_->palette();
    secondaryPalette.setColor(QPalette::WindowText, HistoryLibraryStyle::secondary(this));
    count_->setPalette(secondaryPalette);
    filter->addWidget(count_);

    search_->setObjectName(QStringLiteral("Ostrel.historySearch"));
    search_->setPlaceholderText(HistoryLibraryTexts::searchPlaceholder);
    search_->setClearButtonEnabled(false);
    search_->addAction(
        HistorySymbols::icon(QStringLiteral("magnifyingglass"), HistoryLibraryStyle::secondary(this), 14),
        QLineEdit::LeadingPosition);
    ControlStyles::fieldSurface(search_);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &value) { state_.setQuery(value); });
    filter->addWidget(search_, 1);

    kind_->setAccessibleName(HistoryLibraryTexts::kindMenu);
    kind_->setFixedWidth(100);
    kind_->addItem(HistoryLibraryTexts::allKinds, HistoryLibraryState::allKinds);
    for (ClipKind value : ClipKinds::allCases)
        kind_->addItem(ClipKinds::label(value), ClipKinds::rawValue(value));
    ControlStyles::menuSurface(kind_);
    connect(kind_, &QComboBox::currentIndexChanged, this,
            [this](int index) { state_.setKind(kind_->itemData(index).toString()); });
    filter->addWidget(kind_);
    column->addLayout(filter);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    refresh();
}

void HistoryLibraryHeader::refresh()
{
    const bool busy = model_.capture().busy();
    captureText_->setEnabled(model_.preferences().ocrEnabled && !busy);
    captureQR_->setEnabled(model_.preferences().qrEnabled && !busy);
    clear_->setEnabled(model_.editing().historyCount() > 0);
    count_->setText(QString::number(state_.items().size()) + HistoryLibraryTexts::countSuffix);
    if (search_->text() != state_.query())
        search_->setText(state_.query());
    const int kindIndex = kind_->findData(state_.kind());
    if (kindIndex >= 0 && kindIndex != kind_->currentIndex())
        kind_->setCurrentIndex(kindIndex);
}

void HistoryLibraryHeader::focusSearch() { search_->setFocus(Qt::ShortcutFocusReason); }

} // namespace ostrel
