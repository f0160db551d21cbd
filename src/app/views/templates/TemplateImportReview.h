#pragma once

#include "core/clip/Clip.h"

#include <QDialog>

class QCheckBox;
class QListView;
class QPushButton;

namespace ostrel {

// The review sheet of a snippet import: the count, a note, the skip switch
// and every snippet (folder / name, then two lines of text), above
// "キャンセル" and "取り込む". The page decides what the buttons do.
class TemplateImportReview : public QDialog {
    Q_OBJECT
public:
    TemplateImportReview(const QList<Clip> &batch, bool skipDuplicates, QWidget *parent = nullptr);

    QCheckBox *skipSwitch() const { return m_skip; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *cancelButton() const { return m_cancel; }
    QListView *list() const { return m_list; }

Q_SIGNALS:
    void importRequested();
    void skipChanged(bool skip);

protected:
    // Escape does not dismiss the review: only its buttons end it.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCheckBox *m_skip;
    QListView *m_list;
    QPushButton *m_cancel;
    QPushButton *m_import;
};

} // namespace ostrel
