#include "app/views/templates/TemplateImportReview.h"

#include "app/kit/theme/ControlStyles.h"
#include "app/views/templates/TemplateTexts.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtMath>

namespace ostrel {

namespace {

class BatchModel final : public QAbstractListModel {
public:
    BatchModel(const QList<Clip> &batch, QObject *parent) : QAbstractListModel(parent), m_batch(batch) {}
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_batch.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const Clip &clip = m_batch.at(index.row());
        if (role == Qt::DisplayRole)
            return clip.folder + TemplateTexts::reviewNameSeparator + clip.name;
        if (role == Qt::UserRole)
            return clip.text.toString();
        return {};
    }

private:
    QList<Clip> m_batch;
};

// The height of one line of `font` as it is drawn: Japanese glyphs come from a
// fallback font that often stands taller than the font's own line, so a line
// of both is measured as laid out.
int lineHeight(const QFont &font)
{
    QTextLayout layout(QStringLiteral("漢字かなAgy"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(10000);
    layout.endLayout();
    return qMax(QFontMetrics(font).height(), qCeil(line.height()));
}

QFont boldOf(QFont font)
{
    font.setBold(true);
    return font;
}

// Bold "folder / name", then the text in at most two lines, secondary colour;
// each entry with a clear margin above and below.
class BatchDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int horizontalMargin = 8;
    static constexpr int verticalMargin = 9;
    static constexpr int titleGap = 2;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(),
                     lineHeight(boldOf(option.font)) + titleGap + 2 * lineHeight(option.font) + 2 * verticalMargin);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect rect = option.rect.adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);
        const QFont bold = boldOf(option.font);
        const int titleHeight = lineHeight(bold);
        const int textHeight = lineHeight(option.font);
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics metrics(option.font);
        painter->setFont(bold);
        painter->setPen(option.palette.color(QPalette::Text));
        QString title = index.data(Qt::DisplayRole).toString();
        title.replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter->drawText(QRect(rect.left(), rect.top(), rect.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          boldMetrics.elidedText(title, Qt::ElideRight, rect.width()));
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        const QStringList lines = index.data(Qt::UserRole).toString().split(QLatin1Char('\n'));
        const int textTop = rect.top() + titleHeight + titleGap;
        for (int i = 0; i < 2 && i < lines.size(); ++i) {
            const QString line = (i == 1 && lines.size() > 2) ? lines.at(i) + QStringLiteral("…") : lines.at(i);
            painter->drawText(QRect(rect.left(), textTop + i * textHeight, rect.width(), textHeight),
                              Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(line, Qt::ElideRight, rect.width()));
        }
        painter->restore();
    }
};

} // namespace

TemplateImportReview::TemplateImportReview(const QList<Clip> &batch, bool skipDuplicates, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Ostrel.templateImportReview"));
    setWindowModality(Qt::WindowModal);
    resize(620, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    auto *title = new QLabel(TemplateTexts::reviewTitle.arg(batch.size()), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto *note = new QLabel(TemplateTexts::reviewNote, this);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(note);
    m_skip = new QCheckBox(TemplateTexts::skipSwitch, this);
    m_skip->setChecked(skipDuplicates);
    connect(m_skip, &QCheckBox::toggled, this, &TemplateImportReview::skipChanged);
    layout->addWidget(m_skip);
    m_list = new QListView(this);
    m_list->setModel(new BatchModel(batch, m_list));
    m_list->setItemDelegate(new BatchDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_list, 1);
    auto *row = new QHBoxLayout;
    m_cancel = new QPushButton(TemplateTexts::cancelButton, this);
    ControlStyles::actionButton(m_cancel);
    m_cancel->setAutoDefault(false);
    m_import = new QPushButton(TemplateTexts::importButton, this);
    ControlStyles::accentButton(m_import);
    m_import->setAutoDefault(false);
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_import);
    layout->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_import, &QPushButton::clicked, this, &TemplateImportReview::importRequested);
}

void TemplateImportReview::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace ostrel
