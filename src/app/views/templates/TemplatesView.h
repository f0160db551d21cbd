#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/model/alerts/AlertPresenter.h"
#include "app/views/templates/TemplateEditSheet.h"
#include "app/views/templates/TemplateImportReview.h"
#include "app/views/templates/TemplatesModel.h"
#include "core/clip/Clip.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace ostrel {

class AlertPresenter;
class TemplateRowList;

// The template manager page of the settings window: the folders with their
// counts, the templates of one folder or the search hits of all folders, the
// edit sheet, new folders, renaming, removing, ordering and moving (by the
// context menu and by dragging a row's icon), and the two imports.
class TemplatesView : public QWidget {
    Q_OBJECT
public:
    // `services`: the alerts and the file chooser of the two imports.
    TemplatesView(TemplatesModel model, ViewServices services, QWidget *parent = nullptr);
    ~TemplatesView() override;

    enum class Mode { folderList, folderContents, search };
    Mode mode() const;
    const std::optional<QString> &folder() const { return m_folder; }
    void openFolder(const QString &name);
    void goBack();
    void setQuery(const QString &text);

    // The rows as shown (folder names or template ids as keys).
    TemplateRowList *list() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *emptySymbol() const { return m_emptySymbol; }
    QToolButton *backButton() const { return m_back; }
    QPushButton *addFolderButton() const { return m_addFolder; }
    QPushButton *newButton() const { return m_new; }
    QToolButton *importButton() const { return m_import; }
    TemplateEditSheet *sheet() const { return m_sheet; }
    TemplateImportReview *review() const { return m_review; }
    bool skipDuplicates() const { return m_skipDuplicates; }

    // The row's action: open the folder or the template's edit sheet.
    void activateRow(int row);
    // The context menu of a row (empty when it has none); the caller owns it.
    QMenu *contextMenu(int row);
    // The drop of `mime` on a row, after or before it.
    bool dropOnRow(int row, const QMimeData *mime, bool after);

    void addFolder();
    void rename(const QString &name);
    void removeFolder(const QString &name);
    void createTemplate();
    void importImage();
    void importXML();
    // The review sheet's "取り込む".
    void commitImport();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    // The symbols of the toolbar, the search field and the empty state, in the palette's colours.
    void paintSymbols();
    // A change of the model: shown now, or when the page is next shown.
    void modelChanged();
    QList<Clip> shownTemplates() const;
    void openSheet(const Clip &clip);
    // A file to import among these name filters; nothing when cancelled.
    std::optional<QString> chooseFile(const QString &filter);
    void closeReview();
    void inform(const QString &message, const QString &informative, AlertKind kind = AlertKind::error);

    TemplatesModel m_model;
    ViewServices m_services;
    std::optional<QString> m_folder;
    QString m_query;
    bool m_skipDuplicates = true;
    bool m_stale = false;
    std::optional<QList<Clip>> m_importBatch;
    QPointer<TemplateEditSheet> m_sheet;
    QPointer<TemplateImportReview> m_review;
    QPointer<QWidget> m_watchedWindow;

    QToolButton *m_back;
    QLabel *m_title;
    QPushButton *m_addFolder;
    QPushButton *m_new;
    QToolButton *m_import;
    QLineEdit *m_search;
    QStackedWidget *m_content;
    TemplateRowList *m_list;
    QWidget *m_emptyState;
    QLabel *m_emptySymbol;
    QLabel *m_empty;
    QAction *m_searchSymbol;
};

} // namespace ostrel
