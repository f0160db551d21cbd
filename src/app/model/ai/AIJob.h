#pragma once

#include "core/ai/AIAction.h"
#include "core/ai/AIProvider.h"
#include "core/clip/Clip.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace ostrel {

class AICall;
class AIController;

// One transformation of one clip's text: the editable input, the action with
// its language or custom instruction, the provider, and the outcome of the
// last request. Each AI window makes one and drops it when it closes;
// destroying the job aborts its request. Main thread only; a reply that
// arrives after cancel() or a newer run() is discarded (generation).
//
// Every published value has a getter; changed() follows every change.
class AIJob : public QObject {
    Q_OBJECT
public:
    AIJob(const Clip &clip, AIController &controller, QObject *parent = nullptr);
    ~AIJob() override;

    // Published, settable by the window.
    const QString &input() const { return input_; }
    void setInput(const QString &value);
    AIAction action() const { return action_; }
    void setAction(AIAction value);
    const QString &language() const { return language_; }
    void setLanguage(const QString &value);
    const QString &custom() const { return custom_; }
    void setCustom(const QString &value);
    AIProvider provider() const { return provider_; }
    void setProvider(AIProvider value);
    // Set by the views after copying, for example.
    const std::optional<QString> &notice() const { return notice_; }
    void setNotice(const std::optional<QString> &value);

    // Published results.
    const QString &output() const { return output_; }
    bool busy() const { return busy_; }
    const std::optional<QString> &error() const { return error_; }
    bool incomplete() const { return incomplete_; }
    AIProvider outputProvider() const { return outputProvider_; }
    QUuid generation() const { return generation_; }

    // The action's instruction with the job's language and custom text (also
    // what the hand-off copies).
    QString instruction() const;
    // Not busy; the input not blank and at most 40,000 characters; the
    // instruction not empty and at most 4,000 characters (grapheme clusters).
    bool canRun() const;
    // A text clip of the output whose source is "<short name> · AI生成".
    Clip resultClip() const;

    // Starts a request when canRun(); returns at once.
    void run();
    // Stops the running request (if any): busy false, notice "処理を中止しました。", no error.
    void cancel();

Q_SIGNALS:
    void changed();

private:
    void finishRun(const QUuid &generation);

    AIController &controller_;
    QString input_;
    AIAction action_ = AIAction::summarize;
    QString language_;
    QString custom_;
    AIProvider provider_;
    QString output_;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> notice_;
    bool incomplete_ = false;
    AIProvider outputProvider_;
    QUuid generation_;
    std::unique_ptr<AICall> call_;
};

} // namespace ostrel
