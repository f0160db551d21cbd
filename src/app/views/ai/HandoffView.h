#pragma once

#include "app/views/ai/AIViewModel.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace ostrel {

class AIApplicationPicker;
class AIController;
class AIJob;
class GrowingTextField;
class JobTextEditor;

// The hand-off mode of the AI window: the instruction and the text are copied
// together (with the application's marker, so the history is unchanged) and
// the chosen desktop AI application may be opened to paste them into.
class HandoffView : public QWidget {
    Q_OBJECT
public:
    HandoffView(AIViewModel model, AIJob &job, AIController &ai, QWidget *parent = nullptr);

    // "指示と本文をコピー" (open false) and "コピーしてアプリを開く" (open true).
    void copy(bool open);
    // Shows the job's state; a hidden view (the other mode) catches up when shown.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

    AIApplicationPicker *applicationPicker() const { return m_applications; }

private:
    AIViewModel m_model;
    bool m_stale = false;
    AIJob &m_job;
    AIController &m_ai;
    AIApplicationPicker *m_applications;
    QComboBox *m_action;
    QComboBox *m_language;
    QLabel *m_languageLabel;
    GrowingTextField *m_custom;
    QLabel *m_instruction;
    QLabel *m_count;
    JobTextEditor *m_input;
    QLabel *m_notice;
    QPushButton *m_copy;
    QPushButton *m_copyAndOpen;
};

} // namespace ostrel
