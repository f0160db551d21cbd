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
    const QString &input() const { return m_input; }
    void setInput(const QString &value);
    AIAction action() const { return m_action; }
    void setAction(AIAction value);
    const QString &language() const { return m_language; }
    void setLanguage(const QString &value);
    const QString &custom() const { return m_custom; }
    void setCustom(const QString &value);
    AIProvider provider() const { return m_provider; }
    void setProvider(AIProvider value);
    // Set by the views after copying, for example.
    const std::optional<QString> &notice() const { return m_notice; }
    void setNotice(const std::optional<QString> &value);

    // Published results.
    const QString &output() const { return m_output; }
    // The reply as the user edited it (the result clip is made of it).
    void setOutput(const QString &value);
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    // Set by the views when using the reply failed (saving it to the history).
    void setError(const std::optional<QString> &value);
    bool incomplete() const { return m_incomplete; }
    AIProvider outputProvider() const { return m_outputProvider; }
    QUuid generation() const { return m_generation; }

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

    AIController &m_controller;
    QString m_input;
    AIAction m_action = AIAction::summarize;
    QString m_language;
    QString m_custom;
    AIProvider m_provider;
    QString m_output;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    bool m_incomplete = false;
    AIProvider m_outputProvider;
    QUuid m_generation;
    std::unique_ptr<AICall> m_call;
};

} // namespace ostrel
