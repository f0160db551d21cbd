#pragma once

#include "app/views/ai/AIViewModel.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QStackedWidget;

namespace ostrel {

class AIController;
class AIJob;
class APITransformView;
class HandoffView;

// The AI window's content: the mode switch "使い方" ("AIアプリへ渡す", the
// default, or "APIで処理") over the two modes, which share the window's job.
// The switch is disabled while a request runs.
class AITransformView : public QWidget {
    Q_OBJECT
public:
    // `settings` opens the settings window on the AI page.
    AITransformView(const AIViewModel &model, AIJob &job, AIController &ai, std::function<void()> settings,
                    QWidget *parent = nullptr);

    bool apiMode() const;
    void setAPIMode(bool api);

    HandoffView *handoff() const { return m_handoff; }
    APITransformView *api() const { return m_api; }

private:
    void refresh();

    AIJob &m_job;
    QWidget *m_modes;
    QAbstractButton *m_handoffButton;
    QAbstractButton *m_apiButton;
    QStackedWidget *m_stack;
    HandoffView *m_handoff;
    APITransformView *m_api;
};

} // namespace ostrel
