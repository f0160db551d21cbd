/*
 * Holds every user-visible string of the settings pages as inline QString constants grouped by
 * page, so each is defined once for all translation units that include it. Some texts are pieced
 * together by the pages: PrivacyPage puts the history count between clearQuestionPrefix and
 * clearQuestionSuffix. Where a text names a hot key it uses the glyph notation that modifierGlyphs
 * explains, so new or edited texts must keep that form.
 */
#pragma once

#include <QString>

// The texts of the settings pages. They speak of this desktop: Ctrl+C/Ctrl+V in
// other applications, このPC, ファイルマネージャー, the status icon's menu on either click,
// the X server's XTEST extension for the automatic paste. A text names keys one
// way: where it names a hot key, every key is in the glyphs the shortcuts page
// explains (⌃C, ⇧⌘V).
namespace ostrel::SettingsTexts {

// Setup.
inline const QString setupHeadline = QStringLiteral("コピーしたものを、すぐ使える場所に。");
// The two adjacent-free literal lines form one intro sentence: text, image and URL history
// together with screen OCR and QR, with the basic functions running on this PC.
inline const QString setupIntro
    = QStringLiteral("文章・画像・URLの履歴と、画面のOCR・QRをひとつに。基本機能はこのPC内で動作します。");
// States that encrypted storage is ready.
inline const QString storageReady = QStringLiteral("暗号化保存の準備ができています");
inline const QString reconnect = QStringLiteral("保存済みの履歴へ再接続…");
inline const QString reconnecting = QStringLiteral("認証を待っています…");
inline const QString step1 = QStringLiteral("1. コピーして、すぐ使う");
// Names the copy, OCR and QR keys in glyphs (⌃C, ⇧⌘2, ⇧⌘1).
inline const QString step1Text
    = QStringLiteral("⌃Cでコピーした内容を履歴に保存します。⇧⌘2で範囲を選んで画面の文字を、⇧⌘1でQRを取り込めます。");
inline const QString openHistory = QStringLiteral("履歴を開く");
inline const QString step1Caption
    = QStringLiteral("画面の取得は範囲を囲んだときだけです。履歴はこのPCに暗号化して保存します。");
inline const QString step2 = QStringLiteral("2. 呼び出し方");
inline const QString step2Text
    = QStringLiteral("⇧⌘Vで履歴、⇧⌘Bでテンプレートを開きます。通知領域のアイコンからも操作できます。"
                     "既存アプリとキーが競合する場合は、ショートカットを変更できます。");
inline const QString openShortcuts = QStringLiteral("ショートカットを設定");
inline const QString step3 = QStringLiteral("3. 必要な機能を確認する");
// Says the automatic paste uses the X server's XTEST extension and needs no permission step.
inline const QString step3Text
    = QStringLiteral("コピーだけなら追加の機能は不要です。自動貼り付けにはXサーバーのXTEST拡張を使います（許可の操作は"
                     "いりません）。画面OCR・QRは囲んだ範囲だけを取得します。");
inline const QString openPermissions = QStringLiteral("権限の状態を確認");

// General.
inline const QString historySection = QStringLiteral("履歴");
inline const QString maxCount = QStringLiteral("最大保存数：");
inline const QString countUnit = QStringLiteral("件");
inline const QString groupSize = QStringLiteral("1ブロックの表示件数");
inline const QString expire = QStringLiteral("古い履歴を自動削除");
inline const QString days = QStringLiteral("保存期限：");
inline const QString dayUnit = QStringLiteral("日");
inline const QString maxMiB = QStringLiteral("容量上限：");
// Starts with a space, unlike countUnit and dayUnit, so the unit stands apart from the number.
inline const QString mibUnit = QStringLiteral(" MiB");
// Old history is deleted by whichever of count, age or size is reached first; templates are
// exempt, and a single copy is capped at 20 MiB.
inline const QString limitsCaption = QStringLiteral("件数・期限・容量のうち先に達した条件で古い履歴を削除します。"
                                                    "テンプレートは対象外です。単一のコピーは20 MiBまで。");
// While the limits stand in for settings that could not be read.
inline const QString limitsStandIn
    = QStringLiteral("保存されていた設定を読み込めなかったため、次の上限はまだ適用していません。"
                     "上限を変更するか「今の上限を適用…」で適用するまで、上限による履歴の削除は行いません。");
inline const QString applyLimits = QStringLiteral("今の上限を適用…");
inline const QString applyLimitsQuestion = QStringLiteral("履歴の保存上限を適用しますか？");
// The apply-limits confirmation: history over the limits is deleted and templates stay.
inline const QString applyLimitsInformative
    = QStringLiteral("上限を超えた履歴は削除されます。テンプレートは残ります。");
inline const QString apply = QStringLiteral("適用");
// Shared by the alerts; in PrivacyPage's clear alert it is button 0, before clearButton.
inline const QString cancel = QStringLiteral("キャンセル");
inline const QString behaviourSection = QStringLiteral("動作");
inline const QString historyClick = QStringLiteral("履歴のクリック");
inline const QString historyClickValue = QStringLiteral("元の入力位置へ貼り付け");
inline const QString moveToFront = QStringLiteral("使用した履歴を先頭へ移動");
inline const QString deduplicate = QStringLiteral("同じ内容を1件にまとめる");
inline const QString login = QStringLiteral("ログイン時に起動");
inline const QString loginFailedPrefix = QStringLiteral("設定を変更できませんでした：");
// Says the standard ⌃C and ⌃V still work and that clicking a history item pastes where the input
// was.
inline const QString behaviourCaption
    = QStringLiteral("⌃Cでコピー、⌃Vで貼り付ける標準操作は変わりません。履歴のクリックで元の入力位置へ"
                     "貼り付けます。自動貼り付けにはXサーバーのXTEST拡張を使います。");

// Shortcuts.
inline const QString shortcutsCaption = QStringLiteral(
    "欄を押してキーを入力。Escで取消、Deleteで割当を削除します。登録に失敗した場合は元の割当を保ちます。");
// The one place that says what the hot keys' glyphs stand for.
inline const QString modifierGlyphs = QStringLiteral("⌘はSuperキー（Windowsキー）、⌃はCtrl、⌥はAlt、⇧はShiftです。");

// The notification area (the tray icon).
inline const QString showIcon = QStringLiteral("通知領域に表示");
// The label and value of the tray icon's click row, which opens history, import, settings and
// quit.
inline const QString click = QStringLiteral("クリック");
inline const QString clickValue = QStringLiteral("履歴・取り込み・設定・終了");
// Says the icon cannot be hidden without a working history shortcut, and how to reach settings
// when it is hidden.
inline const QString menuBarCaption
    = QStringLiteral("有効な履歴ショートカットがない場合はアイコンを隠せません。ファイルマネージャーやアプリ一覧から"
                     "Ostrelを開くとメニューが表示され、その「設定…」から設定を開けます。");
// Shown when the icon is kept on screen because no working history key exists.
inline const QString iconKeptShown = QStringLiteral("有効な呼び出しキーがないため、アイコンを表示します。");

// Recognition.
inline const QString ocrSection = QStringLiteral("文字を取り込む");
inline const QString ocrEnabled = QStringLiteral("画面OCRを有効にする");
inline const QString ocrLanguage = QStringLiteral("認識言語");
inline const QString languageJapaneseEnglish = QStringLiteral("日本語＋英語");
inline const QString languageEnglish = QStringLiteral("英語");
inline const QString languageAutomatic = QStringLiteral("自動");
inline const QString correction = QStringLiteral("文章の言語補正");
// Advises turning correction off when reading URLs or code.
inline const QString correctionCaption = QStringLiteral("URLやコードを読み取る場合は補正OFFを推奨します。");
inline const QString preserveLines = QStringLiteral("改行を保持");
// RecognitionPage shows this above the image-saving switch: recognised text goes to the clipboard
// and the history.
inline const QString ocrSaves = QStringLiteral("認識した文字はクリップボードと履歴に保存します。");
inline const QString saveOCRImage = QStringLiteral("取得画像も保存");
inline const QString captureText = QStringLiteral("画面の文字を取り込む…");
inline const QString importText = QStringLiteral("画像ファイルから文字を取り込む…");
// Describes the capture steps and the ✓ and × result marks.
inline const QString ocrCaption
    = QStringLiteral("「画面の文字を取り込む」→ 十字カーソルで範囲を囲む → 文字をコピー・保存。"
                     "Escでキャンセル。完了は✓、失敗は×で表示します。");
inline const QString colourSection = QStringLiteral("色・画像を取り込む");
inline const QString captureColor = QStringLiteral("画面の色をコピー…");
inline const QString captureImage = QStringLiteral("範囲を画像としてコピー…");
// Colours are copied as HEX and images as PNG, both also saved to history.
inline const QString colourCaption = QStringLiteral("色はHEX、画像はPNGでコピーして履歴に保存します。"
                                                    "画像ファイルの書き出しは履歴のプレビューから行えます。");
inline const QString qrSection = QStringLiteral("QR・バーコードを取り込む");
inline const QString qrEnabled = QStringLiteral("QR認識を有効にする");
// QR content is copied and saved, and a web page URL opens in the browser.
inline const QString qrSaves = QStringLiteral("QRの内容をコピー・保存し、WebページのURLならブラウザで開きます。");
// States that Wi-Fi settings and commands in a QR code are not executed.
inline const QString qrCaption
    = QStringLiteral("⇧⌘1で範囲を囲んで読み取ります。複数のQRは選択して開きます。Wi-Fi設定やコマンドは実行しません。");
inline const QString captureQR = QStringLiteral("QRを取り込む…");
inline const QString importQR = QStringLiteral("画像ファイルからQRを取り込む…");
// Title of RecognitionPage's error alert when an imported image cannot be read; the next text
// lists PNG, JPEG and TIFF.
inline const QString imageUnreadable = QStringLiteral("画像を開けませんでした");
inline const QString imageUnreadableInformative = QStringLiteral("PNG、JPEG、TIFF画像を選んでください。");
inline const QString ok = QStringLiteral("OK");

// Privacy.
inline const QString linkSection = QStringLiteral("リンク情報");
// The three option labels are added to the link preview menu in this order: automatic, manual,
// off.
inline const QString linkPreview = QStringLiteral("プレビューを取得");
inline const QString linkAutomatic = QStringLiteral("プレビュー時に取得");
inline const QString linkManual = QStringLiteral("操作したときだけ取得");
inline const QString linkOff = QStringLiteral("取得しない");
// Explains when each screen loads a page preview, and that the off option stops web loading on
// both.
inline const QString linkCaption = QStringLiteral(
    "履歴メニューのURLは、プレビューにカーソルを移すと読み込みます。自動取得では項目にカーソルを載せた時点で"
    "読み込みます。履歴一覧の右側では、選択時または「ページをプレビュー」を押したときに読み込みます。"
    "「取得しない」はどちらの画面でもWebページの読み込みを無効にします。");
inline const QString excludedSection = QStringLiteral("除外するアプリ");
inline const QString removeExcluded = QStringLiteral("解除");
inline const QString addExcluded = QStringLiteral("アプリを追加…");
inline const QString addExcludedTitle = QStringLiteral("除外するアプリ");
// Asks for a WM_CLASS name, the form cleanClassName checks before the name is stored.
inline const QString addExcludedLabel = QStringLiteral("ウインドウのクラス名（WM_CLASS）：");
// Exclusion is judged by the frontmost application at record time; copies carrying a secret marker
// are skipped.
inline const QString excludedCaption
    = QStringLiteral("記録時の最前面アプリから判定します。別のアプリが裏でコピーした"
                     "内容の出所は保証できません。秘密情報マーカー付きのコピーは除外します。");
inline const QString recordSection = QStringLiteral("記録と消去");
inline const QString paused = QStringLiteral("通常コピーの履歴保存を一時停止");
inline const QString clearHistory = QStringLiteral("履歴を消去…");
// clearQuestionPrefix, the count, then clearQuestionSuffix form the clear question, e.g. for 42
// items.
inline const QString clearQuestionPrefix = QStringLiteral("履歴");
inline const QString clearQuestionSuffix = QStringLiteral("件を消去しますか？");
// Templates, the current clipboard and exported files survive, and clearing cannot be undone.
inline const QString clearInformative = QStringLiteral(
    "テンプレート、現在のOSクリップボード、書き出したファイルは残ります。履歴の消去は取り消せません。");
// The destructive button, index 1 in PrivacyPage's clear alert.
inline const QString clearButton = QStringLiteral("履歴を消去");
inline const QString recordCaption
    = QStringLiteral("除外設定は今後の記録へ反映します。過去の履歴は消去操作で管理してください。");

// Permissions.
inline const QString clipboard = QStringLiteral("クリップボード");
// Set on every refresh of PermissionsPage, since there is no per-application setting to read.
inline const QString clipboardStatus = QStringLiteral("アプリごとの制限なし");
inline const QString clipboardCaption
    = QStringLiteral("X11では、どのアプリもクリップボードを読み書きできます。アプリごとのアクセス設定はありません。");
inline const QString openDiagnostics = QStringLiteral("診断ログを開く");
// Says the status refreshes periodically, as PermissionsPage's tick does while the page is shown.
inline const QString permissionsCaption
    = QStringLiteral("状態は定期的に更新します。設定の変更後にアプリの再起動が必要な場合があります。");

// Advanced.
inline const QString kindsSection = QStringLiteral("保存する種類");
inline const QString kindText = QStringLiteral("文章");
inline const QString kindRich = QStringLiteral("RTF・HTML");
inline const QString kindImage = QStringLiteral("画像");
inline const QString kindUrl = QStringLiteral("URL");
inline const QString kindFile = QStringLiteral("ファイル参照");
// Switching a kind off affects ordinary copies only; manual OCR and QR results are still saved.
inline const QString kindsCaption
    = QStringLiteral("OFFは通常コピーの履歴保存に適用します。手動で取り込んだOCR・QRは保存します。");
inline const QString menuSection = QStringLiteral("メニューの表示");
inline const QString titleLength = QStringLiteral("タイトル：");
inline const QString titleUnit = QStringLiteral("文字まで");
inline const QString showNumbers = QStringLiteral("番号を表示");
inline const QString previewAutomatically = QStringLiteral("プレビューを自動表示");
inline const QString previewImages = QStringLiteral("画像プレビューを表示");
// Previews stay available by Space, → or right click when automatic preview is off.
inline const QString menuCaption = QStringLiteral(
    "自動表示OFFでも、項目を選んでSpace・→または右クリックからプレビューできます。消去は常に確認します。");

// The agent section.
inline const QString agentHeader = QStringLiteral("テンプレートのローカル連携");
inline const QString agentToggle = QStringLiteral("ローカルのテンプレート連携を有効にする");
// Says the local integration manages text templates and folders without an API key.
inline const QString agentIntro
    = QStringLiteral("Codex・Claude Codeから文章テンプレートとフォルダを管理できます。APIキーは不要です。");
// The integration cannot read copy history, the clipboard or credentials, but while on, programs
// of the same PC user can read and write templates.
inline const QString agentLimits
    = QStringLiteral("この連携ではコピー履歴・現在のクリップボード・認証情報を読み出せません。"
                     "有効な間、同じPCユーザーのプログラムがテンプレートを読み書きできます。");
inline const QString installCodex = QStringLiteral("CodexにSkillを登録");
inline const QString installClaude = QStringLiteral("Claude CodeにSkillを登録");

} // namespace ostrel::SettingsTexts
