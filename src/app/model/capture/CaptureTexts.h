#pragma once

#include <QString>

// The user-facing texts of the screen capture and the colour pick, used by code and tests alike.
namespace ostrel::CaptureControllerTexts {

// The selection tool ended without an image and without a plain cancel (it
// crashed, was killed or failed): there is no permission to look at on X11.
inline const QString nativeDomain = QStringLiteral("Ostrel.NativeCapture");
inline const QString nativeFailure
    = QStringLiteral("画面取得ツールが画像を返さずに終了しました。もう一度取り込んでください。");
// The same while the screen cannot be read at all; the code leads to the permissions page.
inline const QString permissionDomain = QStringLiteral("Ostrel.ScreenPermission");
inline constexpr int permissionDeniedCode = -3801;
inline const QString permissionDenied
    = QStringLiteral("このOstrelの画面収録がまだ許可されていません。許可後にアプリを再起動してください。");

// Toasts and the model's issue line of a failed capture.
inline const QString permissionToast = QStringLiteral("画面収録の許可が必要です");
inline const QString failureToastPrefix = QStringLiteral("画面取得に失敗（");
inline const QString failureToastSuffix = QStringLiteral("）");

} // namespace ostrel::CaptureControllerTexts
