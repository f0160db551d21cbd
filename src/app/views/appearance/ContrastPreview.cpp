/*
 * Shows the theme's current accent as a rounded swatch, its hex value and a contrast ratio, with
 * an explanatory note underneath. The constructor builds the row, connects the theme's changed
 * signal to refresh() and calls refresh() once. refresh() copies the accent into m_accent, which
 * the swatch, valueText() and ratioText() all read, so the three always describe the same colour.
 */
#include "app/views/appearance/ContrastPreview.h"

#include "app/kit/theme/Theme.h"
#include "app/model/preferences/HexColor.h"
#include "app/views/appearance/AppearanceTexts.h"
#include "core/color/ContrastColor.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// A 28 by 28 rounded swatch of one colour.
class Swatch final : public QWidget {
public:
    explicit Swatch(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(28, 28);
        setObjectName(QStringLiteral("Ostrel.appearancePage.swatch"));
    }
    // Set directly by the owner; changing it doesn't repaint, so the caller must call update()
    // afterwards.
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Corner radius 6 on the 28-pixel square, with no pen, so the fill covers the rectangle
        // edge to edge.
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

} // namespace

ContrastPreview::ContrastPreview(Theme &theme, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_swatch(new Swatch(this)), m_value(new QLabel(this)), m_ratio(new QLabel(this))
{
    m_value->setObjectName(QStringLiteral("Ostrel.appearancePage.accentValue"));
    m_ratio->setObjectName(QStringLiteral("Ostrel.appearancePage.ratio"));
    // The fixed-width system font keeps the digits of the value and the ratio aligned as they
    // change.
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_value->setFont(mono);
    m_ratio->setFont(mono);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->addWidget(m_swatch);
    row->addWidget(m_value);
    // The stretch pushes the ratio to the right edge while the swatch and value stay on the left.
    row->addStretch(1);
    row->addWidget(m_ratio);
    column->addLayout(row);
    auto *note = new QLabel(AppearanceTexts::contrastNote, this);
    note->setWordWrap(true);
    note->setProperty("ostrelRole", QStringLiteral("caption"));
    QFont small = note->font();
    // 85% of the label's default size, e.g. 10 pt becomes 8.5 pt; pointSizeF keeps the fraction.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    note->setFont(small);
    note->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(note);
    connect(&m_theme, &Theme::changed, this, &ContrastPreview::refresh);
    // Fills the labels now; otherwise they'd stay empty until the first theme change.
    refresh();
}

double ContrastPreview::textRatio(const QColor &accent)
{
    // Converts to RGB first so an accent held in another colour spec still yields valid red, green
    // and blue fractions.
    const QColor rgb = accent.toRgb();
    const ContrastColor a(rgb.redF(), rgb.greenF(), rgb.blueF());
    // Measures the text colour that readableText() picks against the accent itself.
    return a.readableText().ratio(a);
}

QString ContrastPreview::valueText() const { return AppearanceTexts::shownColor + HexColor::toHex(m_accent); }

QString ContrastPreview::ratioText() const { return AppearanceTexts::ratio(textRatio(m_accent)); }

void ContrastPreview::refresh()
{
    // Cached first because valueText() and ratioText() below read m_accent.
    m_accent = m_theme.colors().accent;
    // m_swatch is typed as a plain QWidget but is always the Swatch made in the constructor.
    static_cast<Swatch *>(m_swatch)->color = m_accent;
    m_swatch->update();
    m_value->setText(valueText());
    m_ratio->setText(ratioText());
}

} // namespace ostrel
