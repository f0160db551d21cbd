#pragma once

#include "app/model/ai/AIBackends.h"
#include "app/model/ai/AIHandoffController.h"
#include "app/model/ai/AIKeyStore.h"
#include "app/model/ai/AIPreferences.h"
#include "core/ai/AIProvider.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace ostrel {

class AICall;
class AIClient;

// The application-side state of the AI feature, one per application model:
// the settings record, a status line per provider, the running connection
// checks, the service client and the hand-off. Main thread only; key-store
// calls run on the background runner and come back here.
//
// In the self-check mode (`isTest`) it stores no key, reads and writes no
// setting, and every check fails with missingKey before anything is sent; its
// backends are then the refusing ones, whose counters backendCalls() reports.
class AIController : public QObject {
    Q_OBJECT
public:
    static inline const QString preferencesKey = QStringLiteral("ai.preferences.v1");

    AIController(bool isTest, AIBackends backends, QObject *parent = nullptr);
    ~AIController() override;

    bool isTest() const { return m_isTest; }
    AIClient &client() const { return *m_backends.client; }
    // Shared: a key-store call on the background runner keeps it (and the
    // desktop's key store behind it) alive past the controller at quit.
    std::shared_ptr<AIKeyStore> keyStore() const { return m_keys; }
    AIHandoffController &handoff() const { return *m_handoff; }
    // Runs `work` off the main thread, then `finished` on it.
    void runInBackground(std::function<void()> work, std::function<void()> finished) const;

    // The settings record; every change is stored at once outside the self-check mode.
    const AIPreferences &preferences() const { return m_preferences; }
    void setPreferences(const AIPreferences &value);
    // The status line under each provider (absent: none).
    const QMap<AIProvider, QString> &connection() const { return m_connection; }
    QString connection(AIProvider provider) const { return m_connection.value(provider); }
    // Removes the provider's status line (its model identifier was edited).
    void clearStatus(AIProvider provider);
    // The providers whose connection check runs.
    const QSet<AIProvider> &checking() const { return m_checking; }

    // Stores a key typed by the user (trimmed). A blank key or one with white
    // space inside is refused at once with "APIキーを入力してください。" (false);
    // the self-check mode refuses silently (false). Otherwise the save starts
    // (true) and ends with keySaveFinished(); the status line says how it went,
    // and a stored key joins `configured`.
    bool saveKey(const QString &typed, AIProvider provider);
    // Removes the provider's key (a missing one counts as removed); nothing in the self-check mode.
    void removeKey(AIProvider provider);
    // Starts a connection check unless one runs for the provider.
    void check(AIProvider provider);
    // Cancels every running check; each ends with "確認を中止しました。".
    void cancelChecks();

    // The calls the backends received, when they count them (the self-check mode).
    std::optional<AIBackendCalls> backendCalls() const;

Q_SIGNALS:
    void preferencesChanged();
    void connectionChanged(ostrel::AIProvider provider);
    void checkingChanged();
    void keySaveFinished(ostrel::AIProvider provider, bool stored);

private:
    struct Check {
        quint64 id = 0;
        bool cancelled = false;
        std::unique_ptr<AICall> call;
    };

    void setStatus(AIProvider provider, const std::optional<QString> &text);
    void finishCheck(AIProvider provider, quint64 id, const QString &status);
    void setConfigured(AIProvider provider, bool configured);

    const bool m_isTest;
    AIBackends m_backends;
    std::shared_ptr<AIKeyStore> m_keys;
    std::unique_ptr<AIHandoffController> m_handoff;
    AIPreferences m_preferences;
    QMap<AIProvider, QString> m_connection;
    QSet<AIProvider> m_checking;
    std::map<AIProvider, Check> m_checks;
    quint64 m_nextCheck = 0;
};

} // namespace ostrel
