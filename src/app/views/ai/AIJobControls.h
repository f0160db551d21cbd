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
// (so a keystroke does not reset the cursor or copy the text back).
class JobTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    JobTextEditor(const QString &objectName, int padding, QWidget *parent = nullptr);

    void display(const QString &text);
    std::function<void(const QString &text)> onEdit;

private:
    QString m_known;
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
