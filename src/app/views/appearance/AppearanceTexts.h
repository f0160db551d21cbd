/*
 * Holds the fixed Japanese strings the appearance page shows, as inline constants so every file
 * that includes this header shares one instance of each; only ratio() builds its text at run time.
 */
#pragma once

#include <QString>

// The appearance page's texts.
namespace ostrel::AppearanceTexts {

inline const QString modeHeading = QStringLiteral("外観モード");
inline const QString light = QStringLiteral("ライト");
inline const QString dark = QStringLiteral("ダーク");
inline const QString automatic = QStringLiteral("自動");
inline const QString selected = QStringLiteral("選択中");
inline const QString color = QStringLiteral("カラー");
inline const QString mono = QStringLiteral("モノクロ");
inline const QString systemAccent = QStringLiteral("システムのアクセント");
inline const QString custom = QStringLiteral("カスタム");
inline const QString primaryColor = QStringLiteral("プライマリーカラー");
inline const QString hex = QStringLiteral("HEX");
// Shown for a HEX entry that isn't a '#' followed by six hexadecimal digits.
inline const QString hexError = QStringLiteral("#と6桁の16進数で入力してください。");
inline const QString contrastHeading = QStringLiteral("コントラストの自動調整");
// Ends in a space because the colour's hex value is appended straight after it.
inline const QString shownColor = QStringLiteral("表示色 ");
inline const QString contrastNote = QStringLiteral("選んだ色をもとに、通常文字は4.5:1以上になるよう自動補正します。"
                                                   "ボタン内は不透明な背景を使い、ライト・ダークごとに調整します。");
inline const QString desktopHeading = QStringLiteral("デスクトップとの連携");
inline const QString desktopNote
    = QStringLiteral("「自動」はデスクトップの明るさの設定に従い、切り替わるとすぐに反映します。"
                     "「システムのアクセント」はデスクトップの強調色を使います。");
inline const QString fontHeading = QStringLiteral("フォント");
inline const QString contentFont = QStringLiteral("内容のフォント");
inline const QString systemFont = QStringLiteral("システム標準");
inline const QString fontSize = QStringLiteral("文字サイズ");
// The point sizes in these three labels are only text: nothing here ties them to the size actually
// applied.
inline const QString small = QStringLiteral("小（13 pt）");
inline const QString standard = QStringLiteral("標準（14 pt）");
inline const QString large = QStringLiteral("大（16 pt）");
inline const QString fontNote = QStringLiteral(
    "履歴・プレビュー・テンプレート本文に反映します。操作ラベルや貼り付ける内容の書式は変わりません。");
inline const QString previewHeading = QStringLiteral("プレビュー");
inline const QString sample
    = QStringLiteral("来週のミーティングについて\nコピーした内容を、必要なときにすぐ取り出せます。");
inline const QString copyLook = QStringLiteral("コピーの見た目");
inline const QString selectedItem = QStringLiteral("選択した項目");
inline const QString reset = QStringLiteral("外観を初期値に戻す…");
inline const QString resetQuestion = QStringLiteral("外観を初期値に戻しますか？");
inline const QString resetMessage
    = QStringLiteral("明るさ・カラー・フォント・文字サイズを初期値へ戻します。保存した内容は変わりません。");
inline const QString cancel = QStringLiteral("キャンセル");
inline const QString resetConfirm = QStringLiteral("戻す");

// "文字 17.03 : 1"
inline QString ratio(double value) { return QStringLiteral("文字 %1 : 1").arg(value, 0, 'f', 2); }

} // namespace ostrel::AppearanceTexts
