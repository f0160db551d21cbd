/*
 * Holds the user-visible texts of the AI window's two modes and of the AI settings page as inline
 * QString constants, so each is defined once for every file that includes it. Some are pieces
 * joined at run time rather than whole sentences. The send button and the footer wrap a provider
 * name, and the two character counters follow a number.
 */
#pragma once

#include <QString>

// The texts of the AI window (both modes) and of the AI settings page.
namespace ostrel::AIViewTexts {

// The window and its mode switch.
inline const QString windowTitle = QStringLiteral("Ostrel — AIで処理");
// Shown at the start of the mode switch row, before the two segment buttons labelled by the next
// two texts.
inline const QString modeLabel = QStringLiteral("使い方");
inline const QString handoffMode = QStringLiteral("AIアプリへ渡す");
inline const QString apiMode = QStringLiteral("APIで処理");

// Pickers shared by both modes.
inline const QString applicationPicker = QStringLiteral("渡すアプリ");
// Listed among the application choices shared by both modes.
inline const QString copyOnly = QStringLiteral("コピーだけ");
inline const QString chooseApplication = QStringLiteral("アプリを選ぶ…");
inline const QString chooseApplicationTitle = QStringLiteral("アプリを選ぶ");
// Has the "name (pattern)" shape that Qt file dialogs take as a filter, here limiting the choice
// to .desktop files.
inline const QString desktopEntries = QStringLiteral("アプリケーション (*.desktop)");
inline const QString languagePicker = QStringLiteral("翻訳先");
inline const QString japanese = QStringLiteral("日本語");
inline const QString english = QStringLiteral("英語");

// The hand-off mode.
inline const QString handoffHeading = QStringLiteral("普段のAIで、この続きを。");
inline const QString handoffActionPicker = QStringLiteral("指示");
inline const QString handoffCustomPlaceholder = QStringLiteral("例：メールの返信案を作ってください");
inline const QString handoffBody = QStringLiteral("渡す本文");
// Follows the number from AIJobControls::characterCount in the hand-off page's counter, with no
// space between them.
inline const QString characters = QStringLiteral("文字");
inline const QString handoffExplanation
    = QStringLiteral("コピーするのはこの本文と上の指示だけです。開いたAIに⌃Vで貼り付け、送信します。"
                     "返答をコピーすると通常の履歴に保存されます。");
inline const QString copyPrompt = QStringLiteral("指示と本文をコピー");
inline const QString copyAndOpen = QStringLiteral("コピーしてアプリを開く");
// The source name given to the new clip that the hand-off page builds from the prompt before
// copying it.
inline const QString promptSource = QStringLiteral("AIへの指示");
inline const QString promptCopied = QStringLiteral("指示と本文をコピーしました。AIの入力欄で⌃Vを押してください。");
// Shared: the hand-off page and the API page's copy button both set it as the job's notice when a
// copy fails.
inline const QString copyFailed = QStringLiteral("コピーできませんでした。");

// The API mode.
inline const QString apiHeading = QStringLiteral("AIで処理");
inline const QString settingsButton = QStringLiteral("AIの設定…");
inline const QString providerPicker = QStringLiteral("AI");
inline const QString apiActionPicker = QStringLiteral("処理");
inline const QString apiCustomPlaceholder = QStringLiteral("例：メールの返信案にしてください");
inline const QString inputTitle = QStringLiteral("送信する文章");
// Appended after the API page's count. The number is written into this text, while the red
// colouring compares the count against AIWire::maxInputCharacters.
inline const QString inputLimit = QStringLiteral(" / 40,000文字");
inline const QString outputTitle = QStringLiteral("結果");
// Label of the progress indicator beside the result title. The next two texts are the empty result
// pane's placeholder while busy and while not busy.
inline const QString working = QStringLiteral("処理中…");
inline const QString waiting = QStringLiteral("AIの応答を待っています");
inline const QString idle = QStringLiteral("結果を確認して、コピーや保存ができます");
// Shown in the warning row whenever the job reports an incomplete result.
inline const QString incomplete
    = QStringLiteral("出力上限で途中までの結果です。必要に応じて文章を短くして再実行してください。");
inline const QString copy = QStringLiteral("コピー");
inline const QString saveToHistory = QStringLiteral("履歴に保存");
inline const QString saveAsTemplate = QStringLiteral("テンプレートに保存…");
inline const QString stop = QStringLiteral("中止");
// Appended to the provider's short name to make the send button's label.
inline const QString sendTail = QStringLiteral("へ送信");
// The API page's footer sentence is built from footerHead, then the provider's full label, then
// footerTail.
inline const QString footerHead = QStringLiteral("文章と指示を");
inline const QString footerTail
    = QStringLiteral("へ送信します。API利用料が発生します。結果は確認してから使ってください。");
// The two success notices set on the job by the API page's copy and history buttons.
inline const QString copied = QStringLiteral("コピーしました。");
inline const QString savedToHistory = QStringLiteral("履歴に保存しました。");
// A fallback only: the API page first uses the history store's own storage error when the store
// gives one.
inline const QString saveFailed = QStringLiteral("保存できませんでした。");

// The settings page.
inline const QString handoffHeader = QStringLiteral("普段のAIへ渡す");
inline const QString handoffIntro = QStringLiteral("APIキーなしで、指示と選んだ文章をまとめてコピーできます。"
                                                   "ChatGPT・Claude・ローカルAIの入力欄へ貼り付けて使います。");
inline const QString localNote = QStringLiteral(
    "ローカルAIは、インストール済みのアプリを「アプリを選ぶ…」から指定します。モデルの実行はそのアプリ側で行います。");
inline const QString apiDisclosure = QStringLiteral("APIでアプリ内処理を使う（任意）");
inline const QString apiDisclosureText
    = QStringLiteral("APIキーを登録すると、Ostrel内で結果を受け取れます。各社のAPI利用料が発生します。");
inline const QString apiIntro
    = QStringLiteral("選んだ文章を、要約・翻訳・文章整形へ。履歴の右クリックやプレビューの「AIで処理…」から使えます。");
inline const QString defaultProvider = QStringLiteral("最初に使うAI");
inline const QString sendNote
    = QStringLiteral("「送信」を押したときだけ、画面内の文章と指示を選んだAIサービスへ送ります。"
                     "API利用料は各社の契約に従います。");
inline const QString modelIdentifier = QStringLiteral("モデルID");
inline const QString keyStored = QStringLiteral("保存済み（変更するときだけ入力）");
inline const QString keyEnter = QStringLiteral("APIキーを入力");
inline const QString saveKey = QStringLiteral("キーを保存");
inline const QString checkConnection = QStringLiteral("接続を確認");
inline const QString removeKey = QStringLiteral("キーを削除");
inline const QString keyNote = QStringLiteral("キーはこのPCのキーリングに保存します。接続確認では文章を送信しません。");
inline const QString manageKeys = QStringLiteral("APIキーを管理");

} // namespace ostrel::AIViewTexts
