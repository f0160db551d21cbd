#pragma once

#include "platform/desktop/PasteChord.h"

#include <QString>

// Every user-facing text of the application model, used by the code and its tests.
namespace ostrel::AppModelTexts {

// Start-up and storage.
inline const QString fontMissing = QStringLiteral("フォントが見つからないためシステム標準に戻しました。");
inline const QString storageUnavailable = QStringLiteral("保存を開始できません。設定で保存状態を確認してください。");
// A write the store could not take now, kept and written again without the user
// (after the store's own description of the failure).
inline const QString storageRetrying
    = QStringLiteral("コピーの記録は続けます。保存できるようになりしだい、自動で保存します。");
// A settings write that failed (a full disk, a folder that cannot be written).
inline const QString settingsNotSaved
    = QStringLiteral("設定を保存できませんでした。保存できるまで、設定の変更は終了すると失われます。");
// The settings file, changed by another program while running, is malformed.
inline const QString settingsFileMalformed
    = QStringLiteral("設定ファイルが他のプログラムによって変更され、書式が正しくありません（ファイルはそのままです）。"
                     "設定の変更は保存されず、終了すると失われます。");
// A change that cannot be written at all (before the store's description of why).
inline const QString changeNotSaved = QStringLiteral("この変更は保存できませんでした。");
// Changes kept in memory that the last quit could not write (how many, and the
// store's description of why).
inline QString lostAtQuit(qint64 changes, const QString &reason)
{
    return QStringLiteral("前回の終了時に保存できなかった変更が%1件あり、失われました。%2").arg(changes).arg(reason);
}
// The history opened without the records that could not be opened.
inline QString unopenedRecords(qsizetype count)
{
    return QStringLiteral("開けない記録が%1件あります。ほかの履歴は使えます。").arg(count);
}

// Clipboard watch and recording.
inline const QString copyTooLarge = QStringLiteral("20 MiBを超えるコピーは保存しませんでした。");
inline const QString overBudget = QStringLiteral("保存上限を超えるため、この履歴を保存できませんでした。");
inline const QString estimatedSuffix = QStringLiteral("（推定）");
inline const QString unknownSource = QStringLiteral("取得元不明");

// Copy and automatic paste.
inline const QString copied = QStringLiteral("コピーしました");
// The key that pastes in the target (hot keys' glyphs: ⌃ Ctrl, ⇧ Shift).
inline QString pasteKey(PasteChord chord)
{
    switch (chord) {
    case PasteChord::ControlShiftV: return QStringLiteral("⌃⇧V");
    case PasteChord::ShiftInsertFromPrimary: return QStringLiteral("⇧Insert");
    case PasteChord::ControlV: break;
    }
    return QStringLiteral("⌃V");
}
// Copied only: the user pastes with the target's own key.
inline QString copiedPasteManually(PasteChord chord)
{
    return QStringLiteral("コピーしました。貼り付け先で") + pasteKey(chord);
}
inline const QString copyFailed = QStringLiteral("コピーできませんでした。");
inline const QString noImage = QStringLiteral("画像がありません。");
inline const QString pasteNeedsAccessibility
    = QStringLiteral("自動貼り付けに必要なXTEST拡張がこのディスプレイにありません。設定の「権限」で確認できます。");
inline const QString pasteStoppedStateChanged
    = QStringLiteral("コピー後の状態が変わったため、自動貼り付けを止めました。");
inline QString pasteGaveUp(PasteChord chord)
{
    return QStringLiteral("コピー済みです。元のアプリで") + pasteKey(chord) + QStringLiteral("を押してください。");
}

// Template, folder and history editing.
inline const QString movedToFolderSuffix = QStringLiteral("へ移動しました");
inline const QString deleteUndone = QStringLiteral("削除を取り消しました");
inline const QString historyCleared = QStringLiteral("履歴を消去しました。テンプレートは残っています。");
inline const QString clearHistoryPrefix = QStringLiteral("履歴");
inline const QString clearHistorySuffix = QStringLiteral("件をすべて削除しますか？");
inline const QString clearHistoryInformative
    = QStringLiteral("テンプレートと現在のクリップボードは残ります。履歴の全削除は取り消せません。");
inline const QString clearHistoryButton = QStringLiteral("すべて削除");
inline const QString cancelButton = QStringLiteral("キャンセル");
inline const QString deleteTemplateQuestion = QStringLiteral("このテンプレートを削除しますか？");
inline const QString deleteHistoryQuestion = QStringLiteral("この履歴を削除しますか？");
inline const QString deleteInformative = QStringLiteral("この1件だけを削除します。直前の削除は取り消せます。");
inline const QString deleteButton = QStringLiteral("削除");

// Capture and recognition commits.
inline const QString featureDisabled = QStringLiteral("設定でこの機能を有効にしてください。");
inline const QString ocrSource = QStringLiteral("画面OCR");
inline const QString colorSource = QStringLiteral("画面の色");
inline const QString captureSource = QStringLiteral("範囲キャプチャ");
inline const QString noQRIssue = QStringLiteral("画像取得は成功しましたが、QRを検出できませんでした。");
inline const QString noQRToast = QStringLiteral("選択範囲にQRが見つかりません");
inline const QString noTextIssuePrefix
    = QStringLiteral("画像取得は成功しましたが、文字認識で検出された文字は0件でした（");
inline const QString noTextIssueSuffix = QStringLiteral(" px）。文字のある範囲を選び直してください。");
inline const QString noTextToast = QStringLiteral("選択範囲に文字が見つかりません");
inline const QString recognitionErrorPrefix = QStringLiteral("画像取得後の認識処理でエラーが発生しました：");
inline const QString recognitionFailedPrefix = QStringLiteral("文字・QRの認識処理に失敗（");
inline const QString clipboardChangedDuringCapture
    = QStringLiteral("新しいコピーを保持しました。必要なら再度取り込んでください");
inline const QString recognitionCopyFailed = QStringLiteral("コピーに失敗しました");
inline const QString qrCopiedSaved = QStringLiteral("QRをコピー・保存しました");
inline const QString textCopiedSaved = QStringLiteral("文字をコピー・保存しました");
inline const QString copiedNotSaved = QStringLiteral("コピー済み・履歴保存に失敗");
inline const QString qrPageNotOpened = QStringLiteral("QRはコピー済み・ページを開けません");
inline const QString qrAllSaved = QStringLiteral("QRをすべて保存・先頭をコピーしました");
inline const QString qrAllFailed = QStringLiteral("QRのコピー・保存に失敗しました");
inline const QString colorCopiedSaved = QStringLiteral("色をコピー・保存しました");
inline const QString colorNotSaved = QStringLiteral("色はコピー済み・履歴保存に失敗");
inline const QString colorNotCopied = QStringLiteral("色をコピーできませんでした");
inline const QString imageTooLarge = QStringLiteral("画像が大きすぎるため保存できません");
inline const QString imageCopiedSaved = QStringLiteral("画像をコピー・保存しました");
inline const QString imageNotSaved = QStringLiteral("画像はコピー済み・履歴保存に失敗");
inline const QString imageNotCopied = QStringLiteral("画像をコピーできませんでした");

// Preview and link state.
inline const QString linkCardFailed = QStringLiteral("リンクカードを取得できませんでした。URLはそのまま使えます。");
inline const QString inlineLinkCardFailed
    = QStringLiteral("リンクカードを取得できませんでした。ファーストビューでも確認できます。");

} // namespace ostrel::AppModelTexts
