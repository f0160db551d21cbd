#pragma once

#include "core/common/Error.h"

#include <QByteArray>
#include <QString>

namespace ostrel {

// The plain text of an RTF document: groups and control words are followed,
// \par, \line, \sect, \page and \row end a line, \tab and \cell become a tab,
// \'hh bytes are decoded with the document's code page (\ansicpg, \mac, \pc)
// or the current font's (\fcharset, \cpg in the font table), \uN with \ucN
// fallback skipping, and non-text destinations (font and colour tables, style
// sheet, info, pictures, objects, headers, field instructions, every \*
// destination) are left out. Bounded: inputs over maxInputBytes and groups
// nested deeper than maxDepth are refused, and \bin data is skipped within the
// input. Bytes that do not start an RTF document ("{\rtf") are refused.
class RtfText {
public:
    static constexpr qsizetype maxInputBytes = 64 * 1024 * 1024;
    static constexpr int maxDepth = 512;

    static Result<QString> plainText(const QByteArray &rtf);
};

} // namespace ostrel
