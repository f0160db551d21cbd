#pragma once

#include <QString>

// The texts the symbols draw.
namespace ostrel::SymbolTexts {

// The badge on a PDF clip's document symbol (also its accessible name).
inline const QString pdfBadge = QStringLiteral("PDF");

} // namespace ostrel::SymbolTexts
