#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ostrel {

class HistoryLibraryState;

// One row of the group list: folder symbol, the group's range, a chevron.
class HistoryGroupRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit HistoryGroupRow(QWidget *parent = nullptr);
    void setGroup(qsizetype group, const QString &label, bool highlighted);
    qsizetype group() const { return group_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void hovered(qsizetype group);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    qsizetype group_ = 0;
    bool highlighted_ = false;
};

// The group list: the groups of the shown batch (at most 10 rows), the batch
// footer when there is more than one batch, and the keys of the group list.
class HistoryGroupList : public QWidget {
    Q_OBJECT
public:
    explicit HistoryGroupList(HistoryLibraryState &state, QWidget *parent = nullptr);

    // Takes the batch and the highlight from the state.
    void refresh();
    QList<HistoryGroupRow *> rows() const { return rows_; }
    QLabel *footerText() const { return footerText_; }
    QToolButton *previousBatch() const { return previousBatch_; }
    QToolButton *nextBatch() const { return nextBatch_; }
    QWidget *footer() const { return footer_; }

Q_SIGNALS:
    // A group was opened (the page moves the focus to the clip list).
    void groupOpened();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void open(qsizetype group);

    HistoryLibraryState &state_;
    QList<HistoryGroupRow *> rows_;
    QList<QWidget *> dividers_;
    QWidget *footer_;
    QLabel *footerText_;
    QToolButton *previousBatch_;
    QToolButton *nextBatch_;
};

} // namespace ostrel
