// The checks compare frames exactly (the palette is 350 wide) on the screen CI
// runs them on: 1280 x 800 at scale 1. The offscreen platform's own screen is
// smaller, so these tests get one of that size unless another platform was
// asked for. Runs before the test main makes the application.
#include <QByteArray>
#include <QtGlobal>

namespace {

[[maybe_unused]] const bool screenConfigured = [] {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" OSTREL_TEST_DATA_DIR "/screens/1280x800.json");
    return true;
}();

} // namespace
