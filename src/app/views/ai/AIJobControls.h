#pragma once

#include <QComboBox>
#include <QPlainTextEdit>
#include <QString>

#include <functional>

namespace ostrel {

class AIJob;

// Controls both modes of the AI window bind to the window's job.
namespace AIJobControls {

// The action picker (one option per action, by label); writes the job's action.
QComboBox *actionPicker(AIJob &job, QWidget *parent);
// The target language picker ("日本語", "英語"; the value is the shown text).
QComboBox *languagePicker(AIJob &job, int width, QWidget *parent);
// Shows the job's action and language in the pickers without writing them back;
// the language picker and its label only while the action is translate.
void showChoices(const AIJob &job, QComboBox *actions, QComboBox *languages, QWidget *languageLabel);
// The number of user-perceived characters, as a plain integer.
QString characterCount(const QString &text);

} // namespace AIJobControls

// A multi-line editor of one text of the job: each edit goes to `onEdit`, and
// display() replaces the text only when it differs from what the editor last held
// (so a keystroke does not reset the cursor or copy the text back). The text
// handed on is the one displayed with only the user's edit applied: the
// characters the editor shows in its own way (a no-break space, CR LF, a lone
// CR, U+2028 and U+2029) stay as they were wherever the user did not edit.
class JobTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    JobTextEditor(const QString &objectName, int padding, QWidget *parent = nullptr);

    void display(const QString &text);
    // The text as the job holds it (what display() gave, with the edits since).
    const QString &exactText() const { return m_known; }
    std::function<void(const QString &text)> onEdit;

    // `exact` after an edit of the editor's raw text (blocks separated by
    // U+2029) from `before` to `after`, the edit starting at or after `from`:
    // the edited span of `exact` replaced by what was typed (a block break as
    // LF), the rest kept. Where `before` is not the editor's form of `exact`,
    // `after` in plain form.
    static QString applyEdit(const QString &exact, const QString &before, const QString &after, qsizetype from);

private:
    QString m_known;
    QString m_shown; // the document's raw text when m_known was last set
    qsizetype m_editFrom = 0; // the first position changed since then
    bool m_showing = false;
};

// A text field that grows with its text from `minimumLines` to `maximumLines`
// lines (then scrolls); edits go to `onEdit`.
class GrowingTextField : public JobTextEditor {
    Q_OBJECT
public:
    GrowingTextField(const QString &objectName, const QString &placeholder, int minimumLines, int maximumLines,
                     QWidget *parent = nullptr);

private:
    void fit();

    int m_minimumLines;
    int m_maximumLines;
};

} // namespace ostrel
