#pragma once

#include "app/views/ai/AIViewModel.h"
#include "core/clip/Clip.h"

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace ostrel {

class AIJob;
class AITransformView;
class Theme;

// One AI window for one clip: its job (made from the clip on the model's AI
// controller) and the window, 820 × 720, at least 760 × 650, titled
// "Ostrel — AIで処理". The window is not shown here and is hidden, not
// destroyed, when closed; closing it cancels the job. The shell keeps the
// controller until the next AI window opens.
class AIWindowController : public QObject {
    Q_OBJECT
public:
    // `settings` opens the settings window on the AI page.
    AIWindowController(const AIViewModel &model, const Clip &clip, std::function<void()> settings,
                       Theme *theme = nullptr, QObject *parent = nullptr);
    ~AIWindowController() override;

    AIJob &job() const { return *m_job; }
    QWidget *window() const { return m_window.get(); }
    AITransformView *view() const { return m_view; }
    // The window exists and is shown.
    bool isOpen() const;

    static constexpr QSize size{820, 720};
    static constexpr QSize minimumSize{760, 650};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<AIJob> m_job;
    std::unique_ptr<QWidget> m_window;
    AITransformView *m_view = nullptr;
};

} // namespace ostrel
