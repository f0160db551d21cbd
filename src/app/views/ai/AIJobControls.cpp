#include "app/views/ai/AIJobControls.h"

#include "app/model/ai/AIJob.h"
#include "app/views/ai/AIViewTexts.h"
#include "core/ai/AIAction.h"
#include "core/common/Text.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

namespace ostrel {

namespace AIJobControls {

QComboBox *actionPicker(AIJob &job, QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    for (AIAction action : AIActions::all())
        picker->addItem(AIActions::rawValue(action), int(action));
    QObject::connect(picker, &QComboBox::activated, picker,
                     [&job, picker](int index) { job.setAction(AIAction(picker->itemData(index).toInt())); });
    return picker;
}

QComboBox *languagePicker(AIJob &job, int width, QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    picker->addItem(AIViewTexts::japanese);
    picker->addItem(AIViewTexts::english);
    picker->setFixedWidth(width);
    QObject::connect(picker, &QComboBox::activated, picker,
                     [&job, picker](int index) { job.setLanguage(picker->itemText(index)); });
    return picker;
}

void showChoices(const AIJob &job, QComboBox *actions, QComboBox *languages, QWidget *languageLabel)
{
    {
        const QSignalBlocker blocker(actions);
        actions->setCurrentIndex(actions->findData(int(job.action())));
    }
    const QSignalBlocker blocker(languages);
    const int language = languages->findText(job.language());
    // A language set elsewhere that the picker does not list is shown as it is.
    if (language < 0)
        languages->addItem(job.language());
    languages->setCurrentIndex(languages->findText(job.language()));
    languages->setVisible(job.action() == AIAction::translate);
    languageLabel->setVisible(job.action() == AIAction::translate);
}

QString characterCount(const QString &text) { return QString::number(text::graphemeCount(text)); }

} // namespace AIJobControls

JobTextEditor::JobTextEditor(const QString &objectName, int padding, QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(objectName);
    setTabChangesFocus(true);
    document()->setDocumentMargin(padding);
    setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; border-radius: 8px;"
                                 " background-color: palette(base); }"));
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_showing)
            return;
        m_known = toPlainText();
        if (onEdit)
            onEdit(m_known);
    });
}

void JobTextEditor::display(const QString &text)
{
    if (text == m_known)
        return;
    m_known = text;
    m_showing = true;
    setPlainText(text);
    m_showing = false;
}

GrowingTextField::GrowingTextField(const QString &objectName, const QString &placeholder, int minimumLines,
                                   int maximumLines, QWidget *parent)
    : JobTextEditor(objectName, 4, parent), m_minimumLines(minimumLines), m_maximumLines(maximumLines)
{
    setPlaceholderText(placeholder);
    setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid palette(mid); border-radius: 6px;"
                                 " background-color: palette(base); }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &GrowingTextField::fit);
    fit();
}

void GrowingTextField::fit()
{
    // Lines as laid out (a wrapped line counts as many).
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, m_minimumLines, m_maximumLines);
    const int margins = int(2 * document()->documentMargin()) + frameWidth() * 2 + 2;
    setFixedHeight(fontMetrics().lineSpacing() * lines + margins);
}

} // namespace ostrel
