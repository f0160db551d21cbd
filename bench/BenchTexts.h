#pragma once

#include <QList>
#include <QString>

namespace ostrel::bench {

// 40,000 user-perceived characters: kana, kanji, ASCII, combining marks,
// emoji with skin tones and flags, line breaks (the AI window's input limit).
inline QString mixedText40000()
{
    const QList<QString> clusters{QStringLiteral("あ"),
                                  QStringLiteral("漢"),
                                  QStringLiteral("a"),
                                  QStringLiteral(" "),
                                  QString::fromUtf8("e\xCC\x81"),
                                  QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"),
                                  QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"),
                                  QStringLiteral("\n")};
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += clusters[i % clusters.size()];
    return text;
}

} // namespace ostrel::bench
