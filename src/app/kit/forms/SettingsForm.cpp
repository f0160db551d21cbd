/*
 * Builds settings pages as a column of rounded section frames, plus two controls: a switch-style
 * check box and a spin box held to a step grid. The form owns the outer column; addSection returns
 * each section's inner layout, the static helpers add controls into it, and finish is called last.
 * GridStepper snaps every committed value before calling onChange, and display shows a value
 * without reporting it.
 */
#include "app/kit/forms/SettingsForm.h"

#include "app/kit/theme/ControlStyles.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ostrel {

SettingsForm::SettingsForm(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(28, 8, 28, 24);
    m_layout->setSpacing(6);
    // The grouped sections: a faint rounded outline that reads in both schemes.
    setStyleSheet(QStringLiteral("QFrame#settingsSection { border: 1px solid rgba(128, 128, 128, 90);"
                                 " border-radius: 10px; background-color: rgba(128, 128, 128, 14); }"));
}

QVBoxLayout *SettingsForm::addSection(const QString &header)
{
    if (!header.isEmpty()) {
        auto *label = new QLabel(header, this);
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        label->setContentsMargins(4, 10, 0, 2);
        m_layout->addWidget(label);
    } else if (m_layout->count() > 0) {
        m_layout->addSpacing(12);
    }
    auto *surface = new QFrame(this);
    // The style sheet set in the constructor matches this object name, which gives the frame its
    // outline.
    surface->setObjectName(QStringLiteral("settingsSection"));
    auto *layout = new QVBoxLayout(surface);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);
    m_layout->addWidget(surface);
    return layout;
}

// The stretch takes the spare height, so the sections stay packed at the top.
void SettingsForm::finish() { m_layout->addStretch(1); }

QCheckBox *SettingsForm::addToggle(QVBoxLayout *section, const QString &label)
{
    auto *toggle = new SwitchToggle(label);
    section->addWidget(toggle);
    return toggle;
}

QLabel *SettingsForm::addCaption(QVBoxLayout *section, const QString &text)
{
    auto *label = addText(section, text);
    QFont font = label->font();
    // QFontInfo gives the pixel size actually used even when the font is set in points; for
    // example 13 px becomes 11, and 11 becomes 10, the floor.
    font.setPixelSize(qMax(10, QFontInfo(font).pixelSize() - 2));
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel *SettingsForm::addText(QVBoxLayout *section, const QString &text)
{
    // The label has no parent until the section's layout adds it, which puts it under the section
    // frame.
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    section->addWidget(label);
    return label;
}

QPushButton *SettingsForm::addButton(QVBoxLayout *section, const QString &label, bool destructive)
{
    auto *button = new QPushButton(label);
    ControlStyles::actionButton(button, destructive);
    auto *row = new QHBoxLayout;
    row->addWidget(button);
    // The stretch keeps the button at its natural width on the left.
    row->addStretch(1);
    section->addLayout(row);
    return button;
}

void SettingsForm::addRow(QVBoxLayout *section, const QString &label, QWidget *control)
{
    auto *row = new QHBoxLayout;
    auto *text = new QLabel(label);
    // The buddy lets the label's mnemonic, if it has one, move the focus to the control.
    text->setBuddy(control);
    row->addWidget(text);
    row->addStretch(1);
    row->addWidget(control);
    section->addLayout(row);
}

QLabel *SettingsForm::addValue(QVBoxLayout *section, const QString &label, const QString &value)
{
    auto *shown = new QLabel(value);
    shown->setForegroundRole(QPalette::PlaceholderText);
    addRow(section, label, shown);
    return shown;
}

namespace {

constexpr int switchWidth = 38;
constexpr int switchHeight = 22;

} // namespace

SwitchToggle::SwitchToggle(const QString &label, QWidget *parent) : QCheckBox(label, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SwitchToggle::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 16 + switchWidth, qMax(metrics.height(), switchHeight) + 6};
}

// The same as sizeHint, so a layout never squeezes the label.
QSize SwitchToggle::minimumSizeHint() const { return sizeHint(); }

QRect SwitchToggle::switchRect() const
{
    return QRect(width() - switchWidth - 1, (height() - switchHeight) / 2, switchWidth, switchHeight);
}

// Only the switch takes a click: a click on the label beside it changes nothing.
bool SwitchToggle::hitButton(const QPoint &position) const { return switchRect().contains(position); }

void SwitchToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colors = palette();
    // The text stops 12 px before the switch, so a long label is clipped there instead of being
    // drawn under the switch.
    const QRect textArea = rect().adjusted(0, 0, -(switchWidth + 12), 0);
    painter.setPen(colors.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());

    const QRectF track(width() - switchWidth - 1, (height() - switchHeight) / 2.0, switchWidth, switchHeight);
    QColor fill = isChecked() ? colors.color(QPalette::Highlight) : colors.color(QPalette::WindowText);
    // When off, the track is the text colour at 22% opacity; when disabled, either state drops to
    // 45% of its opacity.
    if (!isChecked())
        fill.setAlphaF(0.22);
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.45);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, switchHeight / 2.0, switchHeight / 2.0);
    const double knob = switchHeight - 4;
    // The 18 px knob sits 2 px inside the track, at its right end when checked.
    const double x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    painter.setBrush(isChecked() ? colors.color(QPalette::HighlightedText) : QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        QPen focus(colors.color(QPalette::Highlight), 2);
        painter.setPen(focus);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), switchHeight / 2.0 + 2, switchHeight / 2.0 + 2);
    }
}

GridStepper::GridStepper(int minimum, int maximum, int step, const QString &suffix, QWidget *parent) : QSpinBox(parent)
{
    setRange(minimum, maximum);
    setSingleStep(step);
    setSuffix(suffix);
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setMinimumWidth(120);
    // display blocks signals, so showing the snapped value does not re-enter this handler; only
    // the snapped value reaches onChange.
    connect(this, &QSpinBox::valueChanged, this, [this](int value) {
        const int onGrid = snapped(value);
        if (onGrid != value) {
            display(onGrid);
            value = onGrid;
        }
        if (onChange)
            onChange(value);
    });
}

int GridStepper::snapped(int value) const
{
    // The step is at least 1, so a zero step cannot cause a division by zero.
    const int step = qMax(1, singleStep());
    const int clamped = qBound(minimum(), value, maximum());
    // Adding half a step rounds to the nearest grid value, with halves going up.
    const int steps = (clamped - minimum() + step / 2) / step;
    int result = minimum() + steps * step;
    // Example: range 0 to 100, step 15: 37 gives 30, while 100 rounds to 105, which is beyond the
    // maximum, so it steps back to 90.
    while (result > maximum())
        result -= step;
    return result;
}

void GridStepper::display(int value)
{
    const QSignalBlocker blocker(this);
    setValue(snapped(value));
}

} // namespace ostrel
