/*
 * Holds the fixed Japanese texts of the template page, its editor sheet and window, drag and drop,
 * and image and XML imports, as inline QString constants shared by every file that includes this
 * header. Some of them are templates with %1 to %3 placeholders, filled in with QString::arg by
 * the code that shows them.
 */
#pragma once

#include <QString>

// The texts of the template manager (page, editor, drag and drop, imports).
namespace ostrel::TemplateTexts {

// Editor form.
inline const QString nameHeading = QStringLiteral("名前");
inline const QString namePlaceholder = QStringLiteral("テンプレート名");
inline const QString folderPlaceholder = QStringLiteral("フォルダ");
inline const QString chooseFolder = QStringLiteral("選択");
inline const QString tagsPlaceholder = QStringLiteral("タグ（カンマ区切り）");
inline const QString bodyHeading = QStringLiteral("本文（あとから入力できます）");
inline const QString richNote = QStringLiteral("本文を編集した場合は、書式のない文章として保存します。");
inline const QString deleteButton = QStringLiteral("削除…");
inline const QString cancelButton = QStringLiteral("キャンセル");
inline const QString saveButton = QStringLiteral("保存");
inline const QString saveAccessible = QStringLiteral("テンプレートを保存");

// Sheet and window.
inline const QString staleMessage = QStringLiteral("テンプレートが更新されています");
inline const QString staleInformative = QStringLiteral("編集を閉じ、一覧から開き直してください。");
inline const QString discardQuestion = QStringLiteral("変更を破棄しますか？");
inline const QString discardButton = QStringLiteral("破棄する");
inline const QString backToEditing = QStringLiteral("編集に戻る");
inline const QString editTitle = QStringLiteral("テンプレートを編集");
inline const QString saveAsTitle = QStringLiteral("テンプレートに保存");
inline const QString saveQuestion = QStringLiteral("変更を保存しますか？");
inline const QString saveInformative = QStringLiteral("保存せずに閉じると今回の変更は失われます。");
inline const QString closeWithoutSaving = QStringLiteral("保存せず閉じる");
inline const QString goBack = QStringLiteral("戻る");
inline const QString nameMissing = QStringLiteral("名前を入力してください");
inline const QString nameMissingInformative = QStringLiteral("本文は空欄で保存し、あとから追加できます。");
// The single button of both inform functions.
inline const QString okButton = QStringLiteral("OK");

// Page.
inline const QString pageTitle = QStringLiteral("テンプレート");
inline const QString backLabel = QStringLiteral("フォルダ一覧に戻る");
inline const QString addFolder = QStringLiteral("フォルダを追加");
inline const QString newTemplate = QStringLiteral("新規");
inline const QString importMenu = QStringLiteral("読み込む");
inline const QString importImage = QStringLiteral("画像から…");
inline const QString importXML = QStringLiteral("Clipy XMLから…");
inline const QString searchInFolder = QStringLiteral("フォルダ内を検索");
inline const QString searchAll = QStringLiteral("すべてのテンプレートを検索");
inline const QString emptyFolder = QStringLiteral("テンプレートがありません");
inline const QString noResults = QStringLiteral("検索結果がありません");
// Appended to each folder row's template count, so a folder without templates reads "0件".
inline const QString countSuffix = QStringLiteral("件");
// Joins folder and kind in the subtitles of search results.
inline const QString folderSeparator = QStringLiteral(" · ");
inline const QString moveUp = QStringLiteral("上へ移動");
inline const QString moveDown = QStringLiteral("下へ移動");
inline const QString renameFolder = QStringLiteral("名前を変更…");
inline const QString deleteFolder = QStringLiteral("フォルダを削除…");
inline const QString newFolderTitle = QStringLiteral("新しいフォルダ");
inline const QString folderNamePlaceholder = QStringLiteral("フォルダ名");
inline const QString addButton = QStringLiteral("追加");
inline const QString renameMessage = QStringLiteral("フォルダ名を変更");
inline const QString renameButton = QStringLiteral("変更");
inline const QString removeFolderQuestion = QStringLiteral("フォルダを削除しますか？");
inline const QString removeFolderInformative = QStringLiteral("中のテンプレートは未分類へ移動します。");
inline const QString removeButton = QStringLiteral("削除");
// addFolder and rename refuse this name, just as they refuse an empty or existing one.
inline const QString reservedFolder = QStringLiteral("すべて");
// The second argument of Clip::fromText when createTemplate makes an empty template.
inline const QString newTemplateSource = QStringLiteral("取得元不明");
// The tooltip only of rows that carry a drag value.
inline const QString dragTooltip = QStringLiteral("アイコンをドラッグして並び替え");

// Imports.
inline const QString imageTooLarge = QStringLiteral("画像が大きすぎます");
inline const QString imageTooLargeInformative = QStringLiteral("20 MiB以下の画像を選択してください。");
inline const QString imageUnreadable = QStringLiteral("画像を開けませんでした");
inline const QString imageSource = QStringLiteral("画像取込");
inline const QString importFailed = QStringLiteral("取り込めませんでした");
inline const QString importFailedHint = QStringLiteral("ClipyのスニペットXMLを選択してください。");
// %1 is filled with a count by the review dialog.
inline const QString reviewTitle = QStringLiteral("Clipyから%1件を取り込む");
inline const QString reviewNote
    = QStringLiteral("フォルダ・名前・本文を確認してください。Ostrel側の既存テンプレートは上書きしません。");
inline const QString skipSwitch = QStringLiteral("同じフォルダ・名前・本文はスキップ");
inline const QString importButton = QStringLiteral("取り込む");
inline const QString reviewNameSeparator = QStringLiteral(" / ");
inline const QString imported = QStringLiteral("取り込みました");
// commitImport fills %1 with the number saved and %2 with the number skipped.
inline const QString importedInformative = QStringLiteral("%1件を保存、%2件をスキップしました。");
inline const QString tooManyTemplates = QStringLiteral("テンプレートが多すぎます");
// Takes three arguments in the order of the text: the limit, the current count and the imported
// count.
inline const QString tooManyTemplatesInformative
    = QStringLiteral("取り込むとテンプレートが%1件を超えます（現在%2件、取り込み%3件）。");
// Passed to chooseFile as the file dialog filter.
inline const QString imageFilter = QStringLiteral("画像 (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp *.heic)");
inline const QString xmlFilter = QStringLiteral("XML (*.xml)");

} // namespace ostrel::TemplateTexts
