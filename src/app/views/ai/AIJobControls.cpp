#include "app/views/ai/AIJobControls.h"

#include "app/model/ai/AIJob.h"
#include "app/views/ai/AIViewTexts.h"
#include "core/ai/AIAction.h"
#include "core/common/Text.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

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

namespace {

// How the editor's document shows a block break: one U+2029 in its raw text.
constexpr QChar blockBreak = QChar::ParagraphSeparator;

// The length of the line break at `i` of a text set into the document: CR LF,
// a lone CR or LF, U+2029 and the frame marks each become one block break
// (0: no break there).
qsizetype breakLength(const QString &text, qsizetype i)
{
    switch (text[i].unicode()) {
    case u'\r': return i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
    case u'\n':
    case QChar::ParagraphSeparator:
    case 0xFDD0:
    case 0xFDD1: return 1;
    default: return 0;
    }
}

// Where the positions `start` <= `end` of `shown` lie in `exact`, when `shown`
// is exactly the document's form of `exact` (else none).
std::optional<std::pair<qsizetype, qsizetype>> locate(const QString &exact, const QString &shown, qsizetype start,
                                                      qsizetype end)
{
    std::pair<qsizetype, qsizetype> found{-1, -1};
    qsizetype i = 0;
    for (qsizetype j = 0; j <= shown.size(); ++j) {
        if (j == start)
            found.first = i;
        if (j == end)
            found.second = i;
        if (j == shown.size())
            break;
        if (i == exact.size())
            return std::nullopt;
        if (shown[j] == blockBreak) {
            const qsizetype length = breakLength(exact, i);
            if (length == 0)
                return std::nullopt;
            i += length;
        } else if (shown[j] == exact[i] && breakLength(exact, i) == 0) {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    if (i != exact.size())
        return std::nullopt;
    return found;
}

QString plain(QString shown)
{
    shown.replace(blockBreak, u'\n');
    return shown;
}

} // namespace

QString JobTextEditor::applyEdit(const QString &exact, const QString &before, const QString &after, qsizetype from)
{
    // The changed span: what the two raw texts share before it (not beyond the
    // edit's start, so a change among equal characters lands where it was made)
    // and after it.
    const qsizetype limit = std::clamp<qsizetype>(from, 0, std::min(before.size(), after.size()));
    qsizetype prefix = 0;
    while (prefix < limit && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
           && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::optional<std::pair<qsizetype, qsizetype>> span = locate(exact, before, prefix, before.size() - suffix);
    if (!span)
        return plain(after);
    return exact.left(span->first) + plain(after.sliced(prefix, after.size() - suffix - prefix))
        + exact.sliced(span->second);
}

JobTextEditor::JobTextEditor(const QString &objectName, int padding, QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(objectName);
    setTabChangesFocus(true);
    document()->setDocumentMargin(padding);
    setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; border-radius: 8px;"
                                 " background-color: palette(base); }"));
    m_editFrom = std::numeric_limits<qsizetype>::max();
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int) { m_editFrom = std::min<qsizetype>(m_editFrom, position); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_showing)
            return;
        // toPlainText() would hand back every no-break space as a space and
        // every line break as LF: the user's edit is applied to the exact text.
        const QString shown = document()->toRawText();
        m_known = applyEdit(m_known, m_shown, shown, m_editFrom);
        m_shown = shown;
        m_editFrom = std::numeric_limits<qsizetype>::max();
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
    m_shown = document()->toRawText();
    m_editFrom = std::numeric_limits<qsizetype>::max();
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
