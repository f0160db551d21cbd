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
    qsizetype group() const { return m_group; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void hovered(qsizetype group);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    qsizetype m_group = 0;
    bool m_highlighted = false;
};

// The group list: the groups of the shown batch (at most 10 rows), the batch
// footer when there is more than one batch, and the keys of the group list.
class HistoryGroupList : public QWidget {
    Q_OBJECT
public:
    explicit HistoryGroupList(HistoryLibraryState &state, QWidget *parent = nullptr);

    // Takes the batch and the highlight from the state.
    void refresh();
    QList<HistoryGroupRow *> rows() const { return m_rows; }
    QLabel *footerText() const { return m_footerText; }
    QToolButton *previousBatch() const { return m_previousBatch; }
    QToolButton *nextBatch() const { return m_nextBatch; }
    QWidget *footer() const { return m_footer; }

Q_SIGNALS:
    // A group was opened (the page moves the focus to the clip list).
    void groupOpened();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void open(qsizetype group);

    HistoryLibraryState &m_state;
    QList<HistoryGroupRow *> m_rows;
    QList<QWidget *> m_dividers;
    QWidget *m_footer;
    QLabel *m_footerText;
    QToolButton *m_previousBatch;
    QToolButton *m_nextBatch;
};

} // namespace ostrel
