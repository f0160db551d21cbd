#pragma once

#include "app/kit/services/ViewServices.h"

#include "core/ai/AIProvider.h"

#include <QMap>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ostrel {

class AIApplicationPicker;
class AIController;
class APISettingsView;
class SettingsForm;

// Opens a web address in the browser; false when it could not.

// The settings page "AI連携": the hand-off application, and behind the
// disclosure "APIでアプリ内処理を使う（任意）" (closed whenever the page is
// shown again) the API section. Collapsing the disclosure or hiding the page
// removes the API section, which drops its key drafts and cancels its checks.
class AISettingsView : public QWidget {
    Q_OBJECT
public:
    AISettingsView(AIController &ai, const ViewServices &services, QWidget *parent = nullptr);

    bool apiShown() const { return m_api != nullptr; }
    void setAPIShown(bool shown);
    APISettingsView *api() const { return m_api; }
    AIApplicationPicker *applicationPicker() const { return m_applications; }

protected:
    void hideEvent(QHideEvent *event) override;

private:
    AIController &m_ai;
    ViewServices m_services;
    AIApplicationPicker *m_applications;
    QToolButton *m_disclosure;
    QLabel *m_disclosureText;
    QVBoxLayout *m_apiSlot;
    APISettingsView *m_api = nullptr;
};

// The API section: the first provider, and per provider the model identifier,
// the key field (a password field whose text is the draft: never shown from
// the store, never copied, never read aloud), the key buttons and the status
// line. Its drafts live only in its key fields; it cancels the running checks
// when it goes.
class APISettingsView : public QWidget {
    Q_OBJECT
public:
    APISettingsView(AIController &ai, const ViewServices &services, QWidget *parent = nullptr);
    ~APISettingsView() override;

    void refresh();
    void saveKey(AIProvider provider);

    // The key-management page of each provider.
    static QUrl keysPage(AIProvider provider);

private:
    struct Section {
        QLineEdit *model = nullptr;
        QLineEdit *key = nullptr;
        QPushButton *save = nullptr;
        QPushButton *check = nullptr;
        QPushButton *remove = nullptr;
        QWidget *spinner = nullptr;
        QLabel *status = nullptr;
    };

    // A save of the provider's draft ended: stored, the draft goes; else it stays.
    void finishSave(AIProvider provider, bool stored);

    AIController &m_ai;
    QComboBox *m_provider;
    QMap<AIProvider, Section> m_sections;
    QSet<AIProvider> m_saving; // providers whose draft is being stored
};

} // namespace ostrel
