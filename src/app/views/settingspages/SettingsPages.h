#pragma once

#include "app/views/settingspages/SettingsPageServices.h"

#include "app/model/preferences/SettingsPage.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ostrel {

namespace SettingsPageSupport {
class Tick;
}

class CaptureSession;
class ClipEditing;
class GridStepper;
class HistoryStore;
class PreferenceBindings;
class PreferenceState;
class QuickPalette;
class SettingsForm;
class TemplateAgentController;

// Each page takes the model parts it reads. Every settings page edits the preferences at once: a control writes
// its one field (the model stores the record), and follows the stored value
// when it changes elsewhere (each bound by one line of PreferenceBindings).

// "セットアップ": the three steps, the store's state and the reconnect.
class SetupPage : public QWidget {
    Q_OBJECT
public:
    // Its buttons open the history and other pages through the services' requests.
    SetupPage(HistoryStore &history, SettingsPageServices services, QWidget *parent = nullptr);
    void refresh();

private:
    HistoryStore &m_history;
    SettingsPageServices m_services;
    QLabel *m_ready;
    QLabel *m_error;
    QPushButton *m_reconnect;
};

// "一般": the history limits, the block size, the behaviour and the login item.
class GeneralPage : public QWidget {
    Q_OBJECT
public:
    GeneralPage(PreferenceState &preferences, HistoryStore &history, QuickPalette &palette,
                SettingsPageServices services, QWidget *parent = nullptr);
    ~GeneralPage() override;
    void refresh();
    // The note that the limits stand in shows while they do. When it goes
    // while the page is on screen, its place is kept, so that no control
    // moves under the pointer; the place closes when the page is next shown.
    void showLimitsNote(bool pageShown);
    // Re-reads the login item's real state (the 2 s tick).
    void tick();
    void setLogin(bool enabled);
    void applyLimits();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    PreferenceState &m_preferences;
    HistoryStore &m_history;
    QuickPalette &m_palette;
    SettingsPageServices m_services;
    GridStepper *m_maxCount;
    QComboBox *m_groupSize;
    QCheckBox *m_expire;
    GridStepper *m_days;
    GridStepper *m_maxMiB;
    QLabel *m_limitsStandIn; // the limits are not applied yet: they stand in for unread settings
    QCheckBox *m_moveToFront;
    QCheckBox *m_deduplicate;
    QCheckBox *m_login;
    QLabel *m_loginMessage;
    std::unique_ptr<SettingsPageSupport::Tick> m_tick;
};

// "ショートカット": one recorder per hot-key action.
class ShortcutsPage : public QWidget {
    Q_OBJECT
public:
    ShortcutsPage(PreferenceState &preferences, SettingsPageServices services, QWidget *parent = nullptr);
    // Shows the bindings and the services' shortcutsStatus (also on every change of the preferences).
    void refresh();

    // The action names and labels of the rows, in order.
    static const QList<std::pair<QString, QString>> &rows();

private:
    struct Row {
        QString name;
        ShortcutRecorder recorder;
        QLabel *status = nullptr;
    };
    PreferenceState &m_preferences;
    SettingsPageServices m_services;
    QList<Row> m_rows;
};

// "通知領域": the status icon in the notification area.
class MenuBarPage : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarPage(PreferenceState &preferences, QWidget *parent = nullptr);
    void refresh();

private:
    PreferenceState &m_preferences;
    PreferenceBindings *m_bindings;
    QCheckBox *m_showIcon;
    QLabel *m_kept;
    bool m_asked = false;
};

// "OCR・QR": recognition settings, the capture buttons and image import.
class RecognitionPage : public QWidget {
    Q_OBJECT
public:
    RecognitionPage(PreferenceState &preferences, CaptureSession &capture, SettingsPageServices services,
                    QWidget *parent = nullptr);
    void refresh();
    // Asks for an image file and hands it to the model's recognition.
    void importImage(bool qr);

private:
    PreferenceState &m_preferences;
    CaptureSession &m_capture;
    SettingsPageServices m_services;
    QCheckBox *m_ocrEnabled;
    QComboBox *m_language;
    QCheckBox *m_correction;
    QCheckBox *m_preserveLines;
    QCheckBox *m_saveImage;
    QPushButton *m_captureText;
    QPushButton *m_importText;
    QPushButton *m_captureColor;
    QPushButton *m_captureImage;
    QCheckBox *m_qrEnabled;
    QPushButton *m_captureQR;
    QPushButton *m_importQR;
};

// "プライバシー": link previews, excluded applications, pause and clear.
class PrivacyPage : public QWidget {
    Q_OBJECT
public:
    PrivacyPage(PreferenceState &preferences, HistoryStore &history, ClipEditing &editing,
                SettingsPageServices services, QWidget *parent = nullptr);
    void refresh();
    void addApplication();
    void removeApplication(const QString &name);
    void clearHistory();

private:
    PreferenceState &m_preferences;
    ClipEditing &m_editing;
    SettingsPageServices m_services;
    QComboBox *m_linkPreview;
    QVBoxLayout *m_excludedRows;
    QWidget *m_excludedList;
    QStringList m_shownExcluded;
    QCheckBox *m_paused;
    QPushButton *m_clear;
};

// "権限": the recovery view's slot and the status block.
class PermissionsPage : public QWidget {
    Q_OBJECT
public:
    // `recovery` makes the permission recovery view shown on top (absent: a placeholder).
    PermissionsPage(CaptureSession &capture, SettingsPageServices services, std::function<QWidget *()> recovery = {},
                    QWidget *parent = nullptr);
    ~PermissionsPage() override;
    void refresh();
    void openDiagnostics();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    CaptureSession &m_capture;
    SettingsPageServices m_services;
    QLabel *m_status;
    QLabel *m_captureIssue;
    std::unique_ptr<SettingsPageSupport::Tick> m_tick;
};

// The agent integration's block of the advanced page.
class TemplateAgentSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit TemplateAgentSettingsView(TemplateAgentController &agent, QWidget *parent = nullptr);
    void refresh();

private:
    TemplateAgentController &m_agent;
    QCheckBox *m_enabled;
    QLabel *m_status;
    QLabel *m_notice;
};

// "詳細設定": the agent section, the recorded kinds and the menus' look.
class AdvancedPage : public QWidget {
    Q_OBJECT
public:
    AdvancedPage(PreferenceState &preferences, TemplateAgentController &agents, QWidget *parent = nullptr);

    // The recordable kinds (key, label), in order.
    static const QList<std::pair<QString, QString>> &kinds();

private:
    GridStepper *m_titleLength;
    QCheckBox *m_showNumbers;
    QCheckBox *m_previewAutomatically;
    QCheckBox *m_previewImages;
};

// A plain placeholder for a page another feature fills.
QWidget *placeholderPage(const QString &text, QWidget *parent = nullptr);

} // namespace ostrel
