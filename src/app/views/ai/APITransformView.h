#pragma once

#include "app/views/ai/AIViewModel.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace ostrel {

class AIController;
class AIJob;
class GrowingTextField;
class JobTextEditor;

// The API mode of the AI window: provider, action and language, the text to
// send and the reply, each state of the window's job (busy, incomplete, error,
// notice) and the reply's use as a copy, a history clip or a new template. It
// keeps no state of its own: everything shown comes from the job.
class APITransformView : public QWidget {
    Q_OBJECT
public:
    APITransformView(AIViewModel model, AIJob &job, AIController &ai, std::function<void()> settings,
                     QWidget *parent = nullptr);

    void send();
    // "コピー", "履歴に保存", "テンプレートに保存…".
    void copyResult();
    void saveResultToHistory();
    void saveResultAsTemplate();
    // Shows the job's state; a hidden view (the other mode) catches up when shown.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    AIViewModel m_model;
    bool m_stale = false;
    AIJob &m_job;
    AIController &m_ai;
    std::function<void()> m_settings;
    QPushButton *m_settingsButton;
    QWidget *m_choices;
    QComboBox *m_provider;
    QComboBox *m_action;
    QComboBox *m_language;
    QLabel *m_languageLabel;
    QLabel *m_modelLine;
    GrowingTextField *m_custom;
    QSplitter *m_splitter;
    QLabel *m_count;
    JobTextEditor *m_input;
    QWidget *m_progress;
    QStackedWidget *m_outputStack;
    JobTextEditor *m_output;
    QLabel *m_placeholder;
    QWidget *m_incomplete;
    QWidget *m_errorRow;
    QLabel *m_error;
    QLabel *m_notice;
    QPushButton *m_copy;
    QPushButton *m_saveHistory;
    QPushButton *m_saveTemplate;
    QPushButton *m_stop;
    QPushButton *m_send;
    QLabel *m_footer;
};

} // namespace ostrel
