/*
 * Tests BoundedFile::read, which returns a file's bytes when they fit under a size limit, or else
 * a Problem with a kind and an errno-style number. The fixture builds a 100-byte file, a symbolic
 * link to it, a FIFO and a folder in a temporary directory. Each case names one entry, a limit and
 * a link policy. It then expects either exactly the 100 bytes or one problem kind.
 */
#include "core/common/BoundedFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {
namespace {

using BoundedFile::Links;
using BoundedFile::Problem;

// A folder with a 100-byte file, a link to it, a FIFO and a subfolder.
class BoundedFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile file(path("file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(100, 'x')), 100);
        file.close();
        // The link lets Links::follow and Links::refuse be compared on the same target.
        ASSERT_EQ(::symlink(QFile::encodeName(path("file")).constData(), QFile::encodeName(path("link")).constData()),
                  0);
        // An ordinary open of a FIFO blocks until a writer appears, so read must not hang on it.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(path("folder")).constData(), 0700), 0);
    }

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
};

TEST_F(BoundedFileTest, ReadsUpToTheLimitAndJudgesWhatWasOpened)
{
    struct Case {
        const char *name;
        qint64 limit;
        Links links;
        std::optional<Problem::Kind> problem; // none: the 100 bytes
    };
    // A limit of 100 passes and 99 fails, so a file exactly at the limit is accepted. A refused
    // link reports notRegular, not a system error.
    const Case cases[] = {
        {"file", 100, Links::refuse, std::nullopt},
        {"file", 1000, Links::follow, std::nullopt},
        {"file", 99, Links::follow, Problem::tooLarge},
        {"link", 100, Links::follow, std::nullopt},
        {"link", 100, Links::refuse, Problem::notRegular},
        {"fifo", 100, Links::follow, Problem::notRegular}, // opened without blocking
        {"folder", 100, Links::follow, Problem::notRegular},
        {"missing", 100, Links::follow, Problem::system},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " limit " << c.limit << " follow " << (c.links == Links::follow));
        const std::expected<QByteArray, Problem> data = BoundedFile::read(path(c.name), c.limit, c.links);
        if (!c.problem) {
            ASSERT_TRUE(data.has_value());
            EXPECT_EQ(*data, QByteArray(100, 'x'));
        } else {
            ASSERT_FALSE(data.has_value());
            EXPECT_EQ(data.error().kind, *c.problem);
        }
    }
    // A missing path carries the errno of the failed open, here ENOENT.
    EXPECT_EQ(BoundedFile::read(path("missing"), 100, Links::follow).error().number, ENOENT);
}

} // namespace
} // namespace ostrel
