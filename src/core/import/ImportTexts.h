#pragma once

#include <QString>

namespace ostrel::ImportTexts {

// The source recorded on templates imported from a Clipy snippet export.
inline const QString clipySource = QStringLiteral("Clipy取込");

// A snippet file that is not well-formed XML; %1 is the line, %2 the column.
inline const QString xmlUnreadable = QStringLiteral("XMLファイルを読み取れませんでした（%1行目、%2文字目）。");

// A chosen file that is a FIFO, a device, a folder or a symbolic link.
inline const QString notRegularFile = QStringLiteral("通常のファイルではありません。");
// A chosen file over the import's size limit.
inline const QString fileTooLarge = QStringLiteral("ファイルが大きすぎます。");

} // namespace ostrel::ImportTexts
