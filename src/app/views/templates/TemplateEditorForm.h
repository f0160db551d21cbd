#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace ostrel {

class ClipEditing;
class TemplateDraft;

// The form that edits a draft: name, folder with a folder menu, tags and the
// body (editable for text-like clips, a read-only preview otherwise), above
// the delete, cancel and save buttons. It stores nothing itself: the owner's
// actions do. Ctrl+S saves, Escape cancels.
class TemplateEditorForm : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> save;
        std::function<void()> cancel;
        std::function<void()> remove; // absent: no delete button
    };

    // `editing`: the folders of the folder menu; `contentFont`: the body editor's font.
    TemplateEditorForm(ClipEditing &editing, const QFont &contentFont, TemplateDraft &draft, Actions actions,
                       QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *folderField() const { return m_folder; }
    QLineEdit *tagsField() const { return m_tags; }
    QPlainTextEdit *bodyEditor() const { return m_body; } // null for other kinds
    QToolButton *folderMenuButton() const { return m_folderMenu; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *deleteButton() const { return m_delete; } // null without a delete action
    QLabel *richNote() const { return m_richNote; } // null when the clip carries no rich text

private:
    // The parts of the form, in the order of the focus chain.
    void buildFields(QWidget *content, QVBoxLayout *column);
    void buildBodyEditor(QWidget *content, QVBoxLayout *column); // text-like clips
    void buildBodyPreview(QWidget *content, QVBoxLayout *column); // other kinds: read-only
    QHBoxLayout *buildButtons();
    void installKeys(); // Ctrl+S and Escape
    void followDraft(); // the fields write the draft; the draft's changes show
    void refreshSaveEnabled();
    void fillFolderMenu();

    ClipEditing &m_editing;
    QFont m_contentFont;
    QPointer<TemplateDraft> m_draft;
    Actions m_actions;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_folder = nullptr;
    QToolButton *m_folderMenu = nullptr;
    QLineEdit *m_tags = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QLabel *m_richNote = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace ostrel
