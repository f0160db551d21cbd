#pragma once

#include "app/model/preferences/KeyBinding.h"
#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ostrel {

class AIJob;
class AppDelegate;
class SelfCheckRun;

// The AI and colour check ("aiAndColor" in the full run): the colour picker's
// hot key (registered, a duplicate refused, kept in the preferences) and the
// AI window up to, never including, a request to a hosted service (opening
// sends nothing, running stops with the missing-key message, a fixture result
// is copied and saved). Writes "color-shortcut", "ai-settings" and
// "ai-result-minimum".
namespace AIAndColorCheck {

inline const QString recordKey = QStringLiteral("aiAndColor");

// The fixtures.
inline const KeyBinding colorBinding{8, KeyBinding::control | KeyBinding::option, QStringLiteral("⌃⌥C")};
inline const QString inputText = QStringLiteral("動作確認用の文章です。来週の会議でデザイン案を確認します。");
inline const QString fixtureResult
    = QStringLiteral("表示・編集・保存の確認用テキストです。外部APIで生成した結果ではありません。");

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

// How the check reaches the hot keys and the AI job. The defaults are the
// real paths; tests replace one with a faulty variant to see the key that
// watches it turn false.
struct Paths {
    // Offers a binding (none: removes it) for an action to the shell's
    // shortcut manager; the refusal's message, or none when registered.
    std::function<std::optional<QString>(const QString &action, const std::optional<KeyBinding> &binding)> offer;
    // Runs the AI window's job.
    std::function<void(AIJob &job)> run;
};
Paths realPaths(AppDelegate &shell);

QJsonObject verify(SelfCheckRun &run, const Paths &paths);
QJsonObject verify(SelfCheckRun &run);

} // namespace AIAndColorCheck

} // namespace ostrel
