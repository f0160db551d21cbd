#pragma once

#include <QString>

namespace ostrel::AIHandoff {

// The prompt handed to a desktop AI application: the instruction without white
// space at either end, an empty line, the fixed note that the text below is
// material and not orders, an empty line, "--- 本文 ---", the input exactly as
// given, and "--- 本文ここまで ---" (lines joined by single line feeds, none at the end).
QString prompt(const QString &input, const QString &instruction);

} // namespace ostrel::AIHandoff
