#include "app/views/ai/AIJobControls.h"

#include <QKeySequence>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// An editor showing `text`, with what it hands on after each edit.
struct Editor {
    explicit Editor(const QString &text)
    {
        editor.onEdit = [this](const QString &edited) { handed.append(edited); };
        editor.display(text);
    }

    // Places the cursor `position` characters into the document.
    void moveTo(int position)
    {
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(position);
        editor.setTextCursor(cursor);
    }

    JobTextEditor editor{QStringLiteral("Ostrel.testInput"), 4};
    QStringList handed;
};

} // namespace

// What the editor shows in its own way (a no-break space, CR LF, a lone CR,
// U+2028, U+2029) comes back as it was; only the user's edit changes the text.
TEST(JobTextEditor, AnEditKeepsTheRestOfTheTextExactly)
{
    const QString given = QStringLiteral("a\u00A0b\r\nc\u2028d");
    {
        Editor e(given);
        EXPECT_TRUE(e.handed.isEmpty()) << "showing a text is no edit";
        e.editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&e.editor, QStringLiteral("!"));
        ASSERT_FALSE(e.handed.isEmpty());
        EXPECT_EQ(e.handed.last(), QStringLiteral("a\u00A0b\r\nc\u2028d!"));
        EXPECT_EQ(e.editor.exactText(), e.handed.last());
    }

    struct Case {
        const char *name;
        QString given;
        int position; // in the document (a line break counts one)
        std::function<void(QWidget *)> edit;
        QString expected;
    };
    const auto type = [](const QString &text) { return [text](QWidget *w) { QTest::keyClicks(w, text); }; };
    const auto key = [](Qt::Key k) { return [k](QWidget *w) { QTest::keyClick(w, k); }; };
    const Case cases[] = {
        {"typed at the start", given, 0, type(QStringLiteral("X")), QStringLiteral("Xa\u00A0b\r\nc\u2028d")},
        {"typed before CR LF", given, 3, type(QStringLiteral("X")), QStringLiteral("a\u00A0bX\r\nc\u2028d")},
        {"typed after CR LF", given, 4, type(QStringLiteral("X")), QStringLiteral("a\u00A0b\r\nXc\u2028d")},
        {"a no-break space deleted", given, 1, key(Qt::Key_Delete), QStringLiteral("ab\r\nc\u2028d")},
        {"CR LF deleted as one break", given, 4, key(Qt::Key_Backspace), QStringLiteral("a\u00A0bc\u2028d")},
        {"a new line typed", given, 6, key(Qt::Key_Return), QStringLiteral("a\u00A0b\r\nc\u2028\nd")},
        {"a lone CR and U+2029 kept", QStringLiteral("x\ry\u2029z\r\n\r\nw"), 8, type(QStringLiteral("!")),
         QStringLiteral("x\ry\u2029z\r\n\r\nw!")},
        {"the second of two equal breaks deleted", QStringLiteral("x\r\n\ny"), 3, key(Qt::Key_Backspace),
         QStringLiteral("x\r\ny")},
        {"the first of two equal breaks deleted", QStringLiteral("x\r\n\ny"), 2, key(Qt::Key_Backspace),
         QStringLiteral("x\ny")},
        {"a letter typed beside the same letter", QStringLiteral("a\u00A0a"), 2, type(QStringLiteral("a")),
         QStringLiteral("a\u00A0aa")},
        {"a character beyond the basic plane", QStringLiteral("\U00020BB7\u00A0\r\n"), 4, type(QStringLiteral("x")),
         QStringLiteral("\U00020BB7\u00A0\r\nx")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Editor e(c.given);
        e.moveTo(c.position);
        c.edit(&e.editor);
        ASSERT_FALSE(e.handed.isEmpty());
        EXPECT_EQ(e.handed.last(), c.expected);
    }
}

// Selections, undo and redo, a paste of CR LF and text displayed again: the
// text outside the edited span stays exact, and a text set afresh starts over
// from it.
TEST(JobTextEditor, SelectionsUndoAndDisplayKeepTheTextExact)
{
    Editor e(QStringLiteral("1\u00A02\r\n3\u20284"));
    QTextCursor cursor = e.editor.textCursor();
    cursor.setPosition(2);
    cursor.setPosition(5, QTextCursor::KeepAnchor); // "2", the break, "3"
    e.editor.setTextCursor(cursor);
    QTest::keyClicks(&e.editor, QStringLiteral("Z"));
    EXPECT_EQ(e.editor.exactText(), QStringLiteral("1\u00A0Z\u20284"));
    // An undo brings the span back as the editor holds it (its break as LF);
    // the rest stays exact.
    e.editor.undo();
    EXPECT_EQ(e.editor.exactText(), QStringLiteral("1\u00A02\n3\u20284"));
    e.editor.redo();
    EXPECT_EQ(e.editor.exactText(), QStringLiteral("1\u00A0Z\u20284"));

    // Pasted text is the user's own: its break arrives as the editor's LF.
    e.editor.moveCursor(QTextCursor::End);
    e.editor.insertPlainText(QStringLiteral("p\r\nq"));
    EXPECT_EQ(e.editor.exactText(), QStringLiteral("1\u00A0Z\u20284p\nq"));

    e.handed.clear();
    e.editor.display(QStringLiteral("new\r\ntext"));
    EXPECT_TRUE(e.handed.isEmpty());
    e.editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&e.editor, QStringLiteral("."));
    EXPECT_EQ(e.handed, QStringList{QStringLiteral("new\r\ntext.")});
}

// The splice itself: a raw text that is not the editor's form of the exact
// one (the document changed in a way not followed) gives the plain text.
TEST(JobTextEditor, ApplyEditFallsBackToThePlainTextOnAMismatch)
{
    const QChar p = QChar::ParagraphSeparator;
    EXPECT_EQ(JobTextEditor::applyEdit(QStringLiteral("a\r\nb"), QStringLiteral("a") + p + QStringLiteral("b"),
                                       QStringLiteral("a") + p + QStringLiteral("bc"), 3),
              QStringLiteral("a\r\nbc"));
    EXPECT_EQ(JobTextEditor::applyEdit(QStringLiteral("a\r\nb"), QStringLiteral("ab"), QStringLiteral("abc"), 2),
              QStringLiteral("abc"));
    EXPECT_EQ(JobTextEditor::applyEdit(QStringLiteral("ab"), QStringLiteral("ab"), QStringLiteral("a") + p, 1),
              QStringLiteral("a\n"));
    // The document's own form of a text, whatever it holds: each kept exactly.
    for (const QString &text : {QStringLiteral("\t\v\f\u00A0\u2028\u2029\r\r\n\n"), QStringLiteral("\uFDD0x\uFDD1"),
                                QStringLiteral("\u200B\uFEFF\u00AD"), QString()}) {
        QTextDocument document;
        document.setPlainText(text);
        const QString raw = document.toRawText();
        EXPECT_EQ(JobTextEditor::applyEdit(text, raw, raw + QStringLiteral("!"), raw.size()), text + u'!')
            << text.toStdString();
    }
}
