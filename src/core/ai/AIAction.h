#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ostrel {

// The transformations a user can ask for, in the order of the action picker.
// The raw value is the Japanese label; actions are never stored.
enum class AIAction { summarize, translate, polish, ocr, custom };

namespace AIActions {

const QList<AIAction> &all();
// The label shown in the picker ("要約", "翻訳", ...).
QString rawValue(AIAction action);
// The action of exactly one of the labels; nothing for any other text.
std::optional<AIAction> fromRawValue(const QString &raw);
// The instruction sent for the action: fixed texts for summarize, polish and
// ocr; translate inserts `language` unchanged; custom is `custom` without white
// space at either end.
QString instruction(AIAction action, const QString &language, const QString &custom);

} // namespace AIActions

} // namespace ostrel
