#pragma once

#include <QByteArray>
#include <QString>

namespace ostrel {

// The text a browser would give for an HTML fragment copied to the clipboard,
// for showing and pasting a copy that carries only HTML: tags are dropped;
// the contents of script, style, head, title and template elements and of
// comments are left out; block elements (p, div, li, h1-h6, tr, …) and <br>
// end a line, paragraphs and headings are set apart by an empty line, table
// cells are separated by a tab; white space is collapsed outside <pre>;
// character references (the common named ones and every numeric one) are
// decoded, invalid ones to U+FFFD. The bytes are read as UTF-8 (invalid
// sequences become U+FFFD). One pass, no recursion: linear in the input.
class HtmlText {
public:
    static QString plainText(const QByteArray &html);
};

} // namespace ostrel
