#pragma once

#include <QCheckBox>
#include <QSpinBox>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ostrel {

// The grouped form of a settings page: sections one under another, each a
// rounded surface with an optional header above it.
class SettingsForm : public QWidget {
    Q_OBJECT
public:
    explicit SettingsForm(QWidget *parent = nullptr);

    // A new section (header empty: none); controls go into its layout.
    QVBoxLayout *addSection(const QString &header = QString());
    // Call once every section is added.
    void finish();

    // Controls in a section's layout.
    static QCheckBox *addToggle(QVBoxLayout *section, const QString &label);
    static QLabel *addCaption(QVBoxLayout *section, const QString &text);
    static QLabel *addText(QVBoxLayout *section, const QString &text);
    static QPushButton *addButton(QVBoxLayout *section, const QString &label, bool destructive = false);
    // A row: the label on the left, `control` on the right.
    static void addRow(QVBoxLayout *section, const QString &label, QWidget *control);
    // A label and a value on one row.
    static QLabel *addValue(QVBoxLayout *section, const QString &label, const QString &value);

private:
    QVBoxLayout *m_layout;
};

// A toggle drawn as a switch at the right end of its row, its label on the
// left (a check box underneath, so it reads as one). Only the switch and the
// keyboard change it: a click on the label does not.
class SwitchToggle : public QCheckBox {
    Q_OBJECT
public:
    explicit SwitchToggle(const QString &label, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The switch, in the toggle's coordinates.
    QRect switchRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;
};

// A stepper that keeps its value on the grid minimum + k × step within its
// range: a typed value off the grid is moved to the nearest grid value before
// it is reported, so nothing off the grid is ever stored. Reports only on
// Enter, focus out and the arrows (no report while typing).
class GridStepper : public QSpinBox {
    Q_OBJECT
public:
    GridStepper(int minimum, int maximum, int step, const QString &suffix, QWidget *parent = nullptr);

    // The nearest grid value within the range.
    int snapped(int value) const;
    // Shows `value` (snapped) without reporting it.
    void display(int value);

    std::function<void(int value)> onChange;
};

} // namespace ostrel
