/*
 * Checks the table between offered clipboard MIME targets and the pasteboard's own types, in both
 * directions. fetchPlan picks which targets to fetch and in what order. snapshot turns the fetched
 * bytes into items and board types. concealedByTargets and hintConceals decide from targets and
 * the hint alone whether a copy is secret, and concealedSnapshot builds a snapshot with no items
 * for such a copy. mimeData merges items into one QMimeData for writing. The marker cases check
 * that skip markers end up in boardTypes, where PasteboardReader::forbidden() finds them.
 */
#include "platform/pasteboard/PasteboardMimeTable.h"
#include "core/pasteboard/PasteboardReader.h"

#include <QMimeData>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

using Fetched = PasteboardMimeTable::Fetched;
// The board type concealedSnapshot adds, compared at the end of the concealment test.
const QString concealed = QStringLiteral("org.nspasteboard.ConcealedType");

// Raw UTF-16 code units as QString stores them, two bytes each, with no byte-order mark.
QByteArray utf16le(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

TEST(PasteboardMimeTable, PlansTheBestTargetOfEachTypeInReadingOrder)
{
    // Targets that map to no fetched type (TARGETS, TIMESTAMP, application/pdf) are left out of
    // the plan. UTF8_STRING is chosen over STRING and text/uri-list over text/x-moz-url. The
    // second plan shows the lesser target is used when it is the only one offered.
    const QByteArrayList offered{"TARGETS",        "image/png",     "STRING",
                                 "text/html",      "UTF8_STRING",   "application/pdf",
                                 "text/x-moz-url", "text/uri-list", "x-kde-passwordManagerHint",
                                 "TIMESTAMP"};
    EXPECT_EQ(PasteboardMimeTable::fetchPlan(offered),
              (QByteArrayList{"x-kde-passwordManagerHint", "UTF8_STRING", "text/html", "image/png", "text/uri-list"}))
        << "the password hint first: it decides whether anything else is read";
    EXPECT_EQ(PasteboardMimeTable::fetchPlan({"text/x-moz-url", "STRING"}),
              (QByteArrayList{"STRING", "text/x-moz-url"}));
}

TEST(PasteboardMimeTable, UriListMakesOneItemPerUri)
{
    const QByteArrayList offered{"text/plain;charset=utf-8", "text/uri-list", "application/pdf"};
    const QHash<QByteArray, Fetched> fetched{
        {"text/plain;charset=utf-8", {"two files"}},
        {"text/uri-list", {"# comment\r\nfile:///tmp/a%20b.txt\r\nhttps://example.com/x\r\n\r\nFILE:///tmp/c\r\n"}}};
    const PasteboardSnapshot snapshot = PasteboardMimeTable::snapshot(offered, fetched);
    ASSERT_EQ(snapshot.items.size(), 3);
    EXPECT_EQ(snapshot.items[0].types,
              (QStringList{PasteboardType::string, PasteboardType::pdf, PasteboardType::fileURL}));
    EXPECT_EQ(snapshot.items[0].data.value(PasteboardType::fileURL), QByteArray("file:///tmp/a%20b.txt"));
    EXPECT_FALSE(snapshot.items[0].data.contains(PasteboardType::pdf)); // listed, never fetched
    EXPECT_EQ(snapshot.items[1].types, QStringList{PasteboardType::url});
    EXPECT_EQ(snapshot.items[1].data.value(PasteboardType::url), QByteArray("https://example.com/x"));
    EXPECT_EQ(snapshot.items[2].types, QStringList{PasteboardType::fileURL});
}

TEST(PasteboardMimeTable, TranslatesTextEncodingsAtTheBoundary)
{
    // STRING holds Latin-1 bytes, html holds UTF-16 after a byte-order mark, and x-moz-url holds
    // UTF-16 with a title on its second line. All three come out as UTF-8, and the title is
    // dropped.
    const QHash<QByteArray, Fetched> fetched{{"STRING", {QByteArray("caf\xe9")}},
                                             {"text/html", {QByteArray("\xff\xfe", 2) + utf16le(u"<b>é</b>"_qs)}},
                                             {"text/x-moz-url", {utf16le(u"https://example.com/é\nTitle"_qs)}}};
    const PasteboardSnapshot snapshot
        = PasteboardMimeTable::snapshot({"STRING", "text/html", "text/x-moz-url"}, fetched);
    ASSERT_EQ(snapshot.items.size(), 1);
    EXPECT_EQ(snapshot.items[0].data.value(PasteboardType::string), u"café"_qs.toUtf8());
    EXPECT_EQ(snapshot.items[0].data.value(PasteboardType::html), u"<b>é</b>"_qs.toUtf8());
    EXPECT_EQ(snapshot.items[0].data.value(PasteboardType::url), u"https://example.com/é"_qs.toUtf8());
}

struct MarkerCase {
    const char *name;
    QByteArrayList offered;
    QHash<QByteArray, Fetched> fetched;
    bool skipped;
};

// Lets gtest name a failing case instead of dumping its fields.
void PrintTo(const MarkerCase &c, std::ostream *os) { *os << c.name; }

class PasteboardMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(PasteboardMarkers, SkipMarkersReachTheReader)
{
    const MarkerCase &c = GetParam();
    QHash<QByteArray, Fetched> fetched = c.fetched;
    // Every case also offers readable text, so whether the copy is skipped depends only on the
    // marker. skipped becomes true if any board type is in the reader's forbidden list.
    fetched.insert("UTF8_STRING", Fetched{"hunter2"});
    QByteArrayList offered = c.offered;
    offered.append("UTF8_STRING");
    const PasteboardSnapshot snapshot = PasteboardMimeTable::snapshot(offered, fetched);
    bool skipped = false;
    for (const QString &type : snapshot.boardTypes)
        skipped = skipped || PasteboardReader::forbidden().contains(type);
    EXPECT_EQ(skipped, c.skipped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteboardMarkers,
    ::testing::Values(
        MarkerCase{
            "password_hint_secret", {"x-kde-passwordManagerHint"}, {{"x-kde-passwordManagerHint", {"secret"}}}, true},
        MarkerCase{"password_hint_unreadable", {"x-kde-passwordManagerHint"}, {}, true},
        MarkerCase{"password_hint_other_value",
                   {"x-kde-passwordManagerHint"},
                   {{"x-kde-passwordManagerHint", {"public"}}},
                   false},
        MarkerCase{"concealed_mime", {"application/x-nspasteboard-concealed-type"}, {}, true},
        MarkerCase{"transient_mime", {"application/x-nspasteboard-transient-type"}, {}, true},
        MarkerCase{"auto_generated_mime", {"application/x-nspasteboard-auto-generated-type"}, {}, true},
        MarkerCase{"password_manager_mime", {"application/x-onepassword"}, {}, true},
        MarkerCase{"identifier_as_target", {"org.nspasteboard.TransientType"}, {}, true},
        MarkerCase{"own_marker", {"application/x-ostrel-copy"}, {}, true}, MarkerCase{"nothing", {}, {}, false}),
    [](const ::testing::TestParamInfo<MarkerCase> &test) { return std::string(test.param.name); });

TEST(PasteboardMimeTable, ConcealmentIsJudgedFromTheTargetsAndTheHintAlone)
{
    for (const QByteArray &marker :
         {QByteArray("application/x-nspasteboard-concealed-type"), QByteArray("org.nspasteboard.ConcealedType"),
          QByteArray("application/x-onepassword"), QByteArray("com.agilebits.onepassword")})
        EXPECT_TRUE(PasteboardMimeTable::concealedByTargets({"UTF8_STRING", marker})) << marker.constData();
    // Transient and auto-generated copies are no secrets: they are read, and
    // the reader skips them.
    for (const QByteArray &other : {QByteArray("application/x-nspasteboard-transient-type"),
                                    QByteArray("application/x-nspasteboard-auto-generated-type"),
                                    QByteArray("application/x-ostrel-copy"), QByteArray("x-kde-passwordManagerHint")})
        EXPECT_FALSE(PasteboardMimeTable::concealedByTargets({"UTF8_STRING", other})) << other.constData();

    // Whitespace around the hint is trimmed. A fetch with no bytes but its second field set
    // conceals, as does no fetch at all. An empty hint does not.
    EXPECT_TRUE(PasteboardMimeTable::hintConceals(Fetched{"secret"}));
    EXPECT_TRUE(PasteboardMimeTable::hintConceals(Fetched{" secret\n"}));
    EXPECT_TRUE(PasteboardMimeTable::hintConceals(Fetched{{}, true}));
    EXPECT_TRUE(PasteboardMimeTable::hintConceals(std::nullopt));
    EXPECT_FALSE(PasteboardMimeTable::hintConceals(Fetched{"public"}));
    EXPECT_FALSE(PasteboardMimeTable::hintConceals(Fetched{""}));

    // A concealed snapshot holds no items. The transient target becomes its identifier, the
    // concealed marker is added, and the other targets are dropped.
    const PasteboardSnapshot snapshot = PasteboardMimeTable::concealedSnapshot(
        {"UTF8_STRING", "application/pdf", "x-kde-passwordManagerHint", "application/x-nspasteboard-transient-type"});
    EXPECT_TRUE(snapshot.items.isEmpty());
    EXPECT_EQ(snapshot.boardTypes, (QStringList{QStringLiteral("org.nspasteboard.TransientType"), concealed}));
}

TEST(PasteboardMimeTable, WriteMergesItemsIntoOneOfferWithTheMarker)
{
    const QList<PasteboardItem> items{
        {{PasteboardType::string, "a"}, {PasteboardType::html, "<i>a</i>"}, {PasteboardType::fileURL, "file:///tmp/a"}},
        {{PasteboardType::string, "b"}, {PasteboardType::html, "<i>b</i>"}, {PasteboardType::fileURL, "file:///tmp/b"}},
        {{PasteboardType::url, "https://example.com"}, {QStringLiteral("public.svg-image"), "<svg/>"}}};
    const std::unique_ptr<QMimeData> mime = PasteboardMimeTable::mimeData(items);
    // Both plain-text targets get every item's string joined by newlines. html takes only the
    // first item's, and the svg type maps to image/svg+xml. The URI list ends each URL with CRLF.
    // The copied-files list starts with copy and holds only file URLs. The marker's value is 1.
    EXPECT_EQ(mime->data(QStringLiteral("text/plain;charset=utf-8")), QByteArray("a\nb"));
    EXPECT_EQ(mime->data(QStringLiteral("text/plain")), QByteArray("a\nb"));
    EXPECT_EQ(mime->data(QStringLiteral("text/html")), QByteArray("<i>a</i>"));
    EXPECT_EQ(mime->data(QStringLiteral("image/svg+xml")), QByteArray("<svg/>"));
    EXPECT_EQ(mime->data(QStringLiteral("text/uri-list")),
              QByteArray("file:///tmp/a\r\nfile:///tmp/b\r\nhttps://example.com\r\n"));
    EXPECT_EQ(mime->data(QStringLiteral("x-special/gnome-copied-files")),
              QByteArray("copy\nfile:///tmp/a\nfile:///tmp/b"));
    EXPECT_EQ(mime->data(QStringLiteral("application/x-ostrel-copy")), QByteArray("1"));
}

} // namespace
