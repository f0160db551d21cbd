/*
 * Tests the template agent protocol. Its evaluate step takes raw request bytes, the full clip list
 * and the saved folder names, and returns either a change or an error that code() turns into a
 * reply code string. A change carries the JSON response. For operations that modify state, it also
 * carries the new template list and folder list for the caller to store. The fixture rebuilds one
 * history clip and two templates, one text and one image, before each test. The tests pin reply
 * bytes, the order in which checks fail, folder and size limits, paging, version hashing, id
 * parsing and the refusal of repeated member names.
 */
#include "core/agent/TemplateAgentProtocol.h"

#include "core/common/Json.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace ostrel;
using P = TemplateAgentProtocol;

namespace {

// Starts from Clip::fromText with source "test" and then overrides the kind, so an image template
// can be built with empty text. The kind defaults to text, and isTemplate is set on every clip
// built here.
Clip makeTemplate(const QString &text, const QString &name, const QString &folder, ClipKind kind = ClipKind::text)
{
    Clip clip = Clip::fromText(text, QStringLiteral("test"));
    clip.kind = kind;
    clip.isTemplate = true;
    clip.name = name;
    clip.folder = folder;
    return clip;
}

// Gives the uppercase, brace-free form of the id. Replies are compared against it, so a reply must
// echo ids in uppercase even when the request sent them in lowercase.
QString idOf(const Clip &clip) { return clip.id.toString(QUuid::WithoutBraces).toUpper(); }

// Slashes stay unescaped, so folder values such as "a//b" and URLs reach the protocol as written.
QByteArray req(const QJsonObject &object) { return json::write(object, {.escapeSlashes = false}); }

class TemplateAgentProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This clip is not a template, so the protocol must keep it out of reach: list skips it,
        // get answers notFound, and it never appears in a returned template list.
        history = Clip::fromText(QStringLiteral("secret history"), QStringLiteral("clipboard"));
        // The newline in the text checks that get returns text unchanged. The folder equals the
        // one saved folder.
        greeting = makeTemplate(QStringLiteral("Hello\nthere"), QStringLiteral("Greeting"), QStringLiteral("未分類"));
        // An image template with empty text. Get refuses it with unsupportedTemplate, while delete
        // still accepts it. Its folder "Work" is known only through this clip.
        picture = makeTemplate(QString(), QStringLiteral("Logo"), QStringLiteral("Work"), ClipKind::image);
        // Tags are set so the update test can check that they survive an edit.
        greeting.tags = {QStringLiteral("keep")};
        // History sits first here, yet greeting is index 0 and picture index 1 in each returned
        // template list, because that list holds templates only.
        clips = {history, greeting, picture};
        saved = {QStringLiteral("未分類")};
    }

    // Reads clips and saved at call time, so tests that change them after SetUp are evaluated
    // against the changed state.
    Result<P::Change> run(const QByteArray &request) const { return P::evaluate(request, clips, saved); }

    // The reply code of a failing request, or "ok".
    QString outcome(const QByteArray &request) const
    {
        auto change = run(request);
        return change ? QStringLiteral("ok") : P::code(change.error());
    }

    Clip history, greeting, picture;
    QList<Clip> clips;
    // Only the first folder is saved. Folder replies add "Work" after it because a template uses
    // it.
    QStringList saved;
};

} // namespace

TEST_F(TemplateAgentProtocolTest, ReadOnlyOperationsReplyExactly)
{
    // Status is read-only, so neither list is set and the caller has nothing to store. The
    // expected bytes list keys in sorted order, as a QJsonObject keeps them.
    auto status = run(R"({"operation":"status"})");
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->templates.has_value());
    EXPECT_FALSE(status->folders.has_value());
    EXPECT_EQ(json::write(status->response),
              R"({"ok":true,"operations":["folders","folder-create","list","get","create","update","delete"],)"
              R"("protocol":1,"scope":"templates-only"})");

    auto folders = run(R"({"operation":"folders"})");
    ASSERT_TRUE(folders);
    // Saved folders come first, then folders named by templates that are not already saved.
    EXPECT_EQ(json::write(folders->response), R"({"folders":["未分類","Work"],"ok":true,"protocol":1})");

    // The id is sent in lowercase to show that lookup ignores case. The expected reply carries the
    // uppercase form.
    auto get = run(req({{"operation", "get"}, {"id", idOf(greeting).toLower()}}));
    ASSERT_TRUE(get);
    // A text template's reply holds its name as title, plus its folder, kind, version and full
    // text.
    const QJsonObject expected{{"id", idOf(greeting)},
                               {"title", "Greeting"},
                               {"folder", QStringLiteral("未分類")},
                               {"kind", "text"},
                               {"version", P::version(greeting)},
                               {"text", "Hello\nthere"}};
    EXPECT_EQ(get->response, (QJsonObject{{"ok", true}, {"protocol", 1}, {"template", expected}}));
    EXPECT_FALSE(get->templates.has_value());

    auto list = run(R"({"operation":"list"})");
    ASSERT_TRUE(list);
    const QJsonArray items = list->response.value("templates").toArray();
    ASSERT_EQ(items.size(), 2); // history clips are out of reach
    EXPECT_EQ(items[0].toObject().value("id").toString(), idOf(greeting));
    EXPECT_EQ(items[1].toObject().value("kind").toString(), "image");
    EXPECT_EQ(items[1].toObject().value("title").toString(), "Logo");
    // With two templates there is no further page, and nextOffset is present and null rather than
    // left out.
    EXPECT_TRUE(list->response.value("nextOffset").isNull());
    EXPECT_TRUE(list->response.contains("nextOffset"));
}

TEST_F(TemplateAgentProtocolTest, FailuresFollowTheCheckOrder)
{
    // g and v are greeting's valid id and current version, so a case meant to fail on a later
    // check can pass every earlier one.
    const QString g = idOf(greeting);
    const QString v = P::version(greeting);
    // A fresh random id in lowercase that matches no clip, used for the notFound cases.
    const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Each request carries one fault after passing the earlier checks, so the table fixes the
    // check order. An unknown operation wins over an extra member: "rename" with x gives
    // unsupportedOperation, while "status" with x gives invalidRequest. Operation names are
    // case-sensitive, and a blank title wins over a malformed folder. For update, folder existence
    // comes before the id lookup and the version before the kind: picture with greeting's version
    // is conflict, with its own is unsupportedTemplate. Versions compare case-sensitively.
    const struct {
        // Values over the limits fail as malformed requests: a 1,025-character title,
        // 262,145-character text or 513-character folder. A well-formed folder that is not known
        // fails as invalidFolder.
        QByteArray request;
        // List offsets must be integral JSON numbers from 0 up to the template count. With two
        // templates, 2.0 and -0 pass, while 3, -1, 0.5, null, strings and booleans fail. Delete
        // needs a version, as update does.
        const char *code;
    } cases[] = {
        // shape
        {"not json", "invalidRequest"},
        {R"(["status"])", "invalidRequest"},
        {R"({"operation":1})", "invalidRequest"},
        {R"({})", "invalidRequest"},
        {R"({"operation":"status","operation":"status"})", "invalidRequest"}, // duplicate members refused
        {R"({"operation":"Status"})", "unsupportedOperation"},
        {R"({"operation":"rename","x":1})", "unsupportedOperation"},
        {R"({"operation":"status","x":1})", "invalidRequest"},
        {R"({"operation":"get","id":"x","offset":0})", "invalidRequest"},
        // ids
        {R"({"operation":"get"})", "invalidRequest"},
        {R"({"operation":"get","id":7})", "invalidRequest"},
        {R"({"operation":"get","id":"not-a-uuid"})", "invalidRequest"},
        {req({{"operation", "get"}, {"id", "{" + g + "}"}}), "invalidRequest"},
        {req({{"operation", "get"}, {"id", QString(g).remove('-')}}), "invalidRequest"},
        {req({{"operation", "get"}, {"id", unknown}}), "notFound"},
        {req({{"operation", "get"}, {"id", idOf(history)}}), "notFound"},
        {req({{"operation", "get"}, {"id", idOf(picture)}}), "unsupportedTemplate"},
        // create: title, text, folder format, folder existence
        {R"({"operation":"create","text":"a","folder":"未分類"})", "invalidRequest"},
        {R"({"operation":"create","title":"   ","text":"a","folder":"未分類"})", "invalidRequest"},
        {R"({"operation":"create","title":"a\u0000b","text":"a","folder":"未分類"})", "invalidRequest"},
        {req({{"operation", "create"}, {"title", QString(1025, 'a')}, {"text", ""}, {"folder", "Work"}}),
         "invalidRequest"},
        {req({{"operation", "create"}, {"title", "t"}, {"text", QString(262145, 'a')}, {"folder", "Work"}}),
         "invalidRequest"},
        {R"({"operation":"create","title":"t","text":1,"folder":"Work"})", "invalidRequest"},
        {R"({"operation":"create","title":"t","text":"a\u0000","folder":"Work"})", "invalidRequest"},
        {R"({"operation":"create","title":"t","text":"","folder":" "})", "invalidRequest"},
        {req({{"operation", "create"}, {"title", "t"}, {"text", ""}, {"folder", QString(513, 'a')}}), "invalidRequest"},
        {R"({"operation":"create","title":"t","text":"","folder":"Missing"})", "invalidFolder"},
        {R"({"operation":"create","title":"   ","text":"","folder":"a//b"})", "invalidRequest"},
        // update: ... id, version format, version match, kind
        {req({{"operation", "update"},
              {"id", unknown},
              {"version", v},
              {"title", "t"},
              {"text", ""},
              {"folder", "Missing"}}),
         "invalidFolder"},
        {req({{"operation", "update"},
              {"id", unknown},
              {"version", v},
              {"title", "t"},
              {"text", ""},
              {"folder", "Work"}}),
         "notFound"},
        {req({{"operation", "update"}, {"id", g}, {"title", "t"}, {"text", ""}, {"folder", "Work"}}), "invalidRequest"},
        {req({{"operation", "update"},
              {"id", g},
              {"version", QString(65, 'a')},
              {"title", "t"},
              {"text", ""},
              {"folder", "Work"}}),
         "invalidRequest"},
        {req({{"operation", "update"}, {"id", g}, {"version", " "}, {"title", "t"}, {"text", ""}, {"folder", "Work"}}),
         "invalidRequest"},
        {req({{"operation", "update"},
              {"id", g},
              {"version", v.toUpper()},
              {"title", "t"},
              {"text", ""},
              {"folder", "Work"}}),
         "conflict"},
        {req({{"operation", "update"},
              {"id", idOf(picture)},
              {"version", v},
              {"title", "t"},
              {"text", ""},
              {"folder", "Work"}}),
         "conflict"},
        {req({{"operation", "update"},
              {"id", idOf(picture)},
              {"version", P::version(picture)},
              {"title", "t"},
              {"text", ""},
              {"folder", "Work"}}),
         "unsupportedTemplate"},
        // delete
        {req({{"operation", "delete"}, {"id", g}}), "invalidRequest"},
        {req({{"operation", "delete"}, {"id", g}, {"version", P::version(picture)}}), "conflict"},
        {req({{"operation", "delete"}, {"id", unknown}, {"version", v}}), "notFound"},
        // list offsets
        {R"({"operation":"list","offset":true})", "invalidRequest"},
        {R"({"operation":"list","offset":"1"})", "invalidRequest"},
        {R"({"operation":"list","offset":null})", "invalidRequest"},
        {R"({"operation":"list","offset":0.5})", "invalidRequest"},
        {R"({"operation":"list","offset":-1})", "invalidRequest"},
        {R"({"operation":"list","offset":3})", "invalidRequest"},
        {R"({"operation":"list","offset":2.0})", "ok"},
        {R"({"operation":"list","offset":-0})", "ok"},
    };
    // The request is cut to 200 bytes in the failure message, since some cases carry over 262,000
    // characters.
    for (const auto &c : cases)
        EXPECT_EQ(outcome(c.request), QString::fromLatin1(c.code)) << c.request.left(200).toStdString();
}

// Folder values go through folder-create. A folder over 512 characters is a malformed request,
// while a shorter one that breaks the format is invalidFolder. The cases require parts of at most
// 128 characters, at most eight parts, no empty or dot parts, and no spaces at part edges. They
// also forbid carriage return, next-line and line-separator characters.
TEST_F(TemplateAgentProtocolTest, FolderValuesAreChecked)
{
    const struct {
        QString folder;
        const char *code;
    } cases[] = {
        {" lead", "invalidFolder"},
        {"trail ", "invalidFolder"},
        {"a/ b", "invalidFolder"},
        {"a/./b", "invalidFolder"},
        {"..", "invalidFolder"},
        {"a//b", "invalidFolder"},
        {"/a", "invalidFolder"},
        {"a/", "invalidFolder"},
        {"1/2/3/4/5/6/7/8/9", "invalidFolder"},
        {"a\u2028b", "invalidFolder"},
        {"a\rb", "invalidFolder"},
        {"a\u0085b", "invalidFolder"},
        {QString(129, 'x'), "invalidFolder"},
        {QString(512, 'x'), "invalidFolder"},
        {QString(513, 'x'), "invalidRequest"},
        {"1/2/3/4/5/6/7/8", "ok"},
        {QString(128, 'x') + "/" + QString(128, 'y'), "ok"},
        {QStringLiteral("顧客/返信 テンプレ"), "ok"},
    };
    for (const auto &c : cases) {
        const QByteArray request = req({{"operation", "folder-create"}, {"folder", c.folder}});
        EXPECT_EQ(outcome(request), QString::fromLatin1(c.code)) << c.folder.toStdString();
    }
}

// Create derives the kind from the text. A hex colour becomes color, even with surrounding
// whitespace, which the stored text keeps. A URL becomes url, and empty or other text stays text.
TEST_F(TemplateAgentProtocolTest, CreateDerivesKindAndAppends)
{
    const struct {
        QString text;
        const char *kind;
    } cases[] = {{"#A0b1C2", "color"},
                 {"https://example.com/x", "url"},
                 {"", "text"},
                 {"  #a0b1c2\n", "color"},
                 {"plain words", "text"}};
    for (const auto &c : cases) {
        auto change = run(req({{"operation", "create"}, {"title", "T"}, {"text", c.text}, {"folder", "Work"}}));
        ASSERT_TRUE(change) << c.text.toStdString();
        // Create sets both lists. The template list holds greeting, picture and the new clip, with
        // history left out.
        ASSERT_TRUE(change->templates && change->folders);
        ASSERT_EQ(change->templates->size(), 3);
        // New templates are appended at the end of the list.
        const Clip &made = change->templates->last();
        EXPECT_EQ(ClipKinds::rawValue(made.kind), c.kind);
        EXPECT_TRUE(made.isTemplate);
        EXPECT_EQ(made.text, c.text);
        EXPECT_EQ(made.name, "T");
        EXPECT_EQ(made.folder, "Work");
        // Created clips carry the protocol's templateSource as their source.
        EXPECT_EQ(made.source, P::templateSource);
        // The folders come back unchanged because "Work" is already known, yet the list is still
        // returned.
        EXPECT_EQ(*change->folders, (QStringList{"未分類", "Work"}));
        const QJsonObject summary = change->response.value("template").toObject();
        EXPECT_EQ(summary.value("id").toString(), idOf(made));
        EXPECT_EQ(summary.value("version").toString(), P::version(made));
        EXPECT_EQ(summary.value("kind").toString(), c.kind);
        EXPECT_EQ(change->response.value("ok"), true);
        EXPECT_EQ(change->response.value("protocol"), 1);
    }
}

TEST_F(TemplateAgentProtocolTest, UpdateKeepsIdentityAndNeedsTheCurrentVersion)
{
    // The request sends the version read from greeting, which the protocol accepts only while it
    // matches the stored clip.
    auto change = run(req({{"operation", "update"},
                           {"id", idOf(greeting)},
                           {"version", P::version(greeting)},
                           {"title", "New"},
                           {"text", "https://example.org"},
                           {"folder", "Work"}}));
    ASSERT_TRUE(change);
    // The clip is at index 0 because the returned list holds templates only. The id, creation time
    // and tags are kept, while the kind is derived anew from the text, here a URL.
    const Clip &updated = change->templates->at(0);
    EXPECT_EQ(updated.id, greeting.id);
    EXPECT_EQ(updated.createdAt, greeting.createdAt);
    EXPECT_EQ(updated.tags, greeting.tags);
    EXPECT_EQ(updated.kind, ClipKind::url);
    EXPECT_EQ(updated.name, "New");
    EXPECT_EQ(updated.folder, "Work");
    // The other template comes back unchanged.
    EXPECT_EQ(change->templates->at(1), picture);
    EXPECT_EQ(change->response.value("template").toObject().value("version").toString(), P::version(updated));
    // Editing the clip changes its version, so the version in the reply is the one a later edit
    // must send.
    EXPECT_NE(P::version(updated), P::version(greeting));

    // A paste that moved the template to the front changes usedAt, so the version read before is stale.
    const QString stale = P::version(greeting);
    // Raising usedAt by one is enough on its own to change the version.
    greeting.usedAt = greeting.usedAt + 1.0;
    clips[1] = greeting;
    EXPECT_EQ(outcome(req({{"operation", "delete"}, {"id", idOf(greeting)}, {"version", stale}})), "conflict");
    EXPECT_EQ(outcome(req({{"operation", "update"},
                           {"id", idOf(greeting)},
                           {"version", stale},
                           {"title", "t"},
                           {"text", ""},
                           {"folder", "Work"}})),
              "conflict");
}

TEST_F(TemplateAgentProtocolTest, DeleteRemovesAnyKind)
{
    // The id is lowercase and the template is an image: delete accepts both, although get refuses
    // image templates.
    auto change
        = run(req({{"operation", "delete"}, {"id", idOf(picture).toLower()}, {"version", P::version(picture)}}));
    ASSERT_TRUE(change);
    // A successful delete replies with nothing beyond ok and protocol.
    EXPECT_EQ(change->response, (QJsonObject{{"ok", true}, {"protocol", 1}}));
    EXPECT_EQ(*change->templates, QList<Clip>{greeting});
    // The folder list still includes "Work", though no remaining template uses it.
    EXPECT_EQ(*change->folders, (QStringList{"未分類", "Work"}));
}

TEST_F(TemplateAgentProtocolTest, FolderCreateAppendsEachPrefixOnce)
{
    // Each missing prefix is appended in order from the shortest, so "Work/a/b" adds "Work/a" and
    // then "Work/a/b" after the known "Work".
    auto change = run(req({{"operation", "folder-create"}, {"folder", "Work/a/b"}}));
    ASSERT_TRUE(change);
    EXPECT_EQ(*change->folders, (QStringList{"未分類", "Work", "Work/a", "Work/a/b"}));
    EXPECT_EQ(change->response, (QJsonObject{{"ok", true}, {"protocol", 1}, {"folder", "Work/a/b"}}));
    // The template list is set too, unchanged at two templates.
    EXPECT_EQ(change->templates->size(), 2);

    // "Work" is already known, so nothing is added.
    auto again = run(req({{"operation", "folder-create"}, {"folder", "Work"}}));
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->folders.has_value()); // an existing folder still counts as a change
    EXPECT_EQ(*again->folders, (QStringList{"未分類", "Work"}));
}

TEST_F(TemplateAgentProtocolTest, FolderAndTemplateCountLimits)
{
    saved.clear();
    for (int i = 0; i < 998; ++i)
        saved.append(QStringLiteral("f%1").arg(i));
    // 998 saved + "未分類" and "Work" from templates = 1,000.
    EXPECT_EQ(outcome(req({{"operation", "folder-create"}, {"folder", "new"}})), "limitExceeded");
    // A known folder passes even at the limit, because it adds nothing.
    EXPECT_EQ(outcome(req({{"operation", "folder-create"}, {"folder", "Work"}})), "ok");
    saved.removeLast(); // 999
    // 997 saved folders plus the two template folders make 999, so one new folder reaches 1,000
    // and passes.
    EXPECT_EQ(outcome(req({{"operation", "folder-create"}, {"folder", "new"}})), "ok");
    // "new/child" needs both "new" and "new/child", 1,001 folders in all, so it fails.
    EXPECT_EQ(outcome(req({{"operation", "folder-create"}, {"folder", "new/child"}})), "limitExceeded");

    saved = {QStringLiteral("未分類")};
    QList<Clip> many;
    // 10,000 templates in the one saved folder fill the store, so one more create fails.
    for (int i = 0; i < 10'000; ++i)
        many.append(makeTemplate(QStringLiteral("x"), QString(), QStringLiteral("未分類")));
    auto full = P::evaluate(R"({"operation":"create","title":"t","text":"","folder":"未分類"})", many, saved);
    ASSERT_FALSE(full);
    EXPECT_EQ(P::code(full.error()), "limitExceeded");
    // Title checks come first.
    auto blank = P::evaluate(R"({"operation":"create","title":" ","text":"","folder":"未分類"})", many, saved);
    EXPECT_EQ(P::code(blank.error()), "invalidRequest");
    many.removeLast();
    // At 9,999 templates, one more create reaches 10,000 and passes.
    EXPECT_TRUE(P::evaluate(R"({"operation":"create","title":"t","text":"","folder":"未分類"})", many, saved));
}

// 120 templates are paged in fifties. Offset 0 gives a full page with nextOffset 50, and offset 50
// one with 100. Offset 100 gives the last 20 with null, and an offset equal to the count gives an
// empty page. An offset one past the count is refused.
TEST_F(TemplateAgentProtocolTest, ListPagesByFifty)
{
    QList<Clip> many;
    for (int i = 0; i < 120; ++i)
        many.append(makeTemplate(QString::number(i), QString(), QStringLiteral("未分類")));
    const struct {
        const char *request;
        int count;
        QJsonValue next;
        int first;
    } cases[] = {
        {R"({"operation":"list"})", 50, 50, 0},
        {R"({"operation":"list","offset":50.0})", 50, 100, 50},
        {R"({"operation":"list","offset":100})", 20, QJsonValue(), 100},
        {R"({"operation":"list","offset":120})", 0, QJsonValue(), -1},
    };
    for (const auto &c : cases) {
        auto change = P::evaluate(c.request, many, {});
        ASSERT_TRUE(change) << c.request;
        const QJsonArray page = change->response.value("templates").toArray();
        EXPECT_EQ(page.size(), c.count) << c.request;
        EXPECT_EQ(change->response.value("nextOffset"), c.next) << c.request;
        if (c.first >= 0) {
            // These templates have no name, and their titles equal their text, so a nameless
            // template is titled by its text.
            EXPECT_EQ(page[0].toObject().value("title").toString(), QString::number(c.first));
        }
    }
    EXPECT_FALSE(P::evaluate(R"({"operation":"list","offset":121})", many, {}));
}

TEST_F(TemplateAgentProtocolTest, SizeLimits)
{
    // Exactly the maximum title, text, folder part and version lengths pass; stored text beyond the limit can't be
    // read.
    const QString title = QString(1024 - 3, 'a') + QStringLiteral("é") + "b"; // 1,024 bytes
    auto ok = run(req({{"operation", "create"}, {"title", title}, {"text", QString(262144, 'z')}, {"folder", "Work"}}));
    ASSERT_TRUE(ok);

    Clip big = makeTemplate(QString(262145, 'z'), "Big", "Work");
    clips.append(big);
    // The request is well formed, so reading the oversized stored text fails with limitExceeded,
    // not invalidRequest.
    EXPECT_EQ(outcome(req({{"operation", "get"}, {"id", idOf(big)}})), "limitExceeded");

    QByteArray oversized = R"({"operation":"status","x":")";
    oversized.append(QByteArray(P::maxMessage, 'a'));
    oversized.append("\"}");
    EXPECT_EQ(outcome(oversized), "invalidRequest");
}

TEST(TemplateAgentProtocolVersion, IsSha256OfTheSharedEncoding)
{
    Clip clip = makeTemplate("v", "n", "未分類");
    // The version is the lowercase hex SHA-256 of the clip's shared encoding. Equal copies share
    // it, and changing any encoded field, tags included, changes it.
    const QString version = P::version(clip);
    EXPECT_EQ(version.size(), 64);
    EXPECT_EQ(version,
              QString::fromLatin1(QCryptographicHash::hash(clip.encoded(), QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(version, version.toLower());
    Clip copy = clip;
    EXPECT_EQ(P::version(copy), version);
    copy.tags.append("t");
    EXPECT_NE(P::version(copy), version);
}

TEST(TemplateAgentProtocolFailure, ReplyShape)
{
    // failure() builds the error reply with ok false and protocol 1.
    EXPECT_EQ(json::write(P::failure("editorOpen")), R"({"error":"editorOpen","ok":false,"protocol":1})");
    // An Error built from other values maps to invalidRequest.
    EXPECT_EQ(P::code(Error{"Other", 3, {}}), "invalidRequest");
    // error() and code() round-trip a Failure to its name.
    EXPECT_EQ(P::code(P::error(P::Failure::unsupportedTemplate)), "unsupportedTemplate");
}

// Request ids: exactly the 36-character form with dashes, in either case.
TEST(TemplateAgentProtocolId, OnlyTheBareThirtySixCharacterForm)
{
    const QUuid id(QStringLiteral("6f1c2b9e-3a4d-4e5f-8a7b-1c2d3e4f5a6b"));
    const struct {
        const char *text;
        bool accepted;
    } cases[] = {
        {"6F1C2B9E-3A4D-4E5F-8A7B-1C2D3E4F5A6B", true},
        {"6f1c2b9e-3a4d-4e5f-8a7b-1c2d3e4f5a6b", true},
        {"6f1C2b9E-3a4D-4e5F-8a7B-1c2D3e4F5a6B", true},
        {"{6F1C2B9E-3A4D-4E5F-8A7B-1C2D3E4F5A6B}", false},
        {"(6F1C2B9E-3A4D-4E5F-8A7B-1C2D3E4F5A6B)", false},
        {"6F1C2B9E3A4D4E5F8A7B1C2D3E4F5A6B", false},
        {"urn:uuid:6F1C2B9E-3A4D-4E5F-8A7B-1C2D3E4F5A6B", false},
        {" 6F1C2B9E-3A4D-4E5F-8A7B-1C2D3E4F5A6", false},
        {"6F1C2B9E-3A4D-4E5F-8A7B-1C2D3E4F5A6B ", false},
        {"6F1C2B9E-3A4D-4E5F-8A7B-1C2D3E4F5A6G", false},
        {"6F1C2B9E_3A4D-4E5F-8A7B-1C2D3E4F5A6B", false},
        {"6F1C2B9E-3A4D-4E5F-8A7B1-C2D3E4F5A6B", false},
        {"６F1C2B9E-3A4D-4E5F-8A7B-1C2D3E4F5A6B", false}, // full-width digit
        {"", false},
    };
    for (const auto &c : cases) {
        // Every accepted form must parse to the same id. Braces, parentheses, missing or moved
        // dashes, a URN prefix, whitespace, non-hex or full-width characters and the empty string
        // are refused.
        const auto parsed = P::parseId(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.has_value(), c.accepted) << c.text;
        if (parsed && c.accepted) {
            EXPECT_EQ(*parsed, id) << c.text;
        }
    }
}

// A request object that repeats a member name is refused as a whole
// ("invalidRequest"), whichever value would have won: a reader that kept the
// first or the last could let a checked value stand for another. This holds
// at every depth and for names equal only after unescaping.
TEST_F(TemplateAgentProtocolTest, RepeatedMemberNamesAreRefused)
{
    const QByteArray requests[] = {
        R"({"operation":"status","operation":"status"})",
        R"({"operation":"list","offset":0,"offset":1})",
        R"({"operation":"folder-create","folder":"A","fold\u0065r":"B"})",
        R"({"operation":"create","title":"t","text":"a","text":"b","folder":"未分類"})",
    };
    for (const QByteArray &request : requests)
        EXPECT_EQ(outcome(request), QStringLiteral("invalidRequest")) << request.toStdString();
    // A single folder member passes, so the refusals above come from the repetition alone.
    EXPECT_EQ(outcome(R"({"operation":"folder-create","folder":"A"})"), QStringLiteral("ok"));
}
