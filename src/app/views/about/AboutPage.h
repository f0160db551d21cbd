#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/model/appmodel/ShellRequests.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace ostrel {

class AppUpdates;
class CopyAndPaste;
class HistoryStore;
class Theme;

// What the build says about itself (absent values show "—").
struct AboutInfo {
    QString displayName = QStringLiteral("Ostrel");
    std::optional<QString> version;
    std::optional<QString> build;
    // The configured download page, shown only when it is a secure web address.
    std::optional<QString> downloadPage;

    // "1.4.0 (27)".
    QString versionText() const;
    // The download page when it passes the rule (secureWebAddress), else nothing.
    std::optional<QUrl> downloadPageUrl() const;
    // Three lines, no line break at the end: name, version and build; the
    // system's version; "保存状態: " and the storage state.
    QString diagnosticText(const QString &systemVersion, bool storageProblem) const;
};

// What the page reads of the model: the store's state, the copy of the
// diagnostic text and the toast with its outcome, and the data folder.
struct AboutModel {
    HistoryStore &history;
    CopyAndPaste &copying;
    ShellRequests requests;
    QString dataFolder;
};

// The application icon and the wordmark of the window's scheme; the display
// name as bold text when the wordmark is missing, no icon when it is missing.
class AboutBrand : public QWidget {
    Q_OBJECT
public:
    AboutBrand(const QString &displayName, QWidget *parent = nullptr);
    void setDark(bool dark, const QString &directory);

    QLabel *icon() const { return m_icon; }
    QLabel *name() const { return m_name; }

private:
    QString m_displayName;
    QLabel *m_icon;
    QLabel *m_name;
};

// The "アップデート" section: check now, the automatic check choice, the outcome
// of the last check and the download page of a newer version.
class UpdateSettings : public QWidget {
    Q_OBJECT
public:
    explicit UpdateSettings(AppUpdates &updates, QWidget *parent = nullptr);

    QPushButton *checkButton() const { return m_check; }
    QCheckBox *automaticToggle() const { return m_automatic; }
    QLabel *status() const { return m_status; }
    QPushButton *downloadButton() const { return m_download; }

private:
    void sync();

    AppUpdates &m_updates;
    QPushButton *m_check;
    QCheckBox *m_automatic;
    QLabel *m_status;
    QPushButton *m_download;
};

// The settings page "アプリ情報": brand, version, download page, data folder,
// storage state, the diagnostic copy and, with an updater, its section.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    // `services`: the URL opener of the download page.
    AboutPage(AboutModel model, Theme &theme, AboutInfo info, AppUpdates *updates, ViewServices services,
              QWidget *parent = nullptr);

    // The brand pictures' folder (tests point it at a folder of their own).
    void setArtworkDirectory(const QString &directory);

    AboutBrand *brand() const { return m_brand; }
    QLabel *versionLabel() const { return m_version; }
    QPushButton *downloadLink() const { return m_download; }
    QLabel *folderLabel() const { return m_folder; }
    QLabel *storageErrorLabel() const { return m_storageError; }
    QPushButton *copyButton() const { return m_copy; }
    UpdateSettings *updateSettings() const { return m_updates; }

    // Copies the diagnostic text as a plain text clip and reports the outcome.
    void copyDiagnostics();

private:
    void refreshBrand();
    void refreshStorage();

    AboutModel m_model;
    Theme &m_theme;
    AboutInfo m_info;
    ViewServices m_services;
    QString m_artwork;
    AboutBrand *m_brand;
    QLabel *m_version;
    QPushButton *m_download = nullptr;
    QLabel *m_folder;
    QLabel *m_storageError;
    QPushButton *m_copy;
    UpdateSettings *m_updates = nullptr;
};

} // namespace ostrel
