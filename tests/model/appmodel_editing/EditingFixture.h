#pragma once

#include "../appmodel/AppModelFixture.h"

#include "core/recognition/Recognition.h"
#include "core/recognition/RecognitionErrors.h"
#include "doubles/RecordingUrlOpener.h"
#include "doubles/ScriptedAlertPresenter.h"
#include "platform/linkmeta/LinkMetadataFetcher.h"

#include <QImage>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel::test {

// Recognition that answers from a script: at once, when released, or only
// once its token is cancelled.
class FakeRecognition final : public Recognition {
public:
    enum class Timing { atOnce, whenReleased, whenCancelled };

    Result<QList<Clip>> qrAnswer = QList<Clip>{};
    Result<TextResult> textAnswer = TextResult{};
    Timing timing = Timing::atOnce;

    Result<QList<Clip>> qr(const RecognitionImage &image, RecognitionCancellation &cancellation) override
    {
        record(image, {});
        if (auto waited = wait(cancellation); !waited)
            return fail(waited.error());
        return qrAnswer;
    }

    Result<TextResult> text(const RecognitionImage &image, bool correction, const QStringList &languages,
                            RecognitionCancellation &cancellation) override
    {
        record(image, languages);
        {
            std::lock_guard lock(mutex);
            lastCorrection = correction;
        }
        if (auto waited = wait(cancellation); !waited)
            return fail(waited.error());
        return textAnswer;
    }

    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

    int calls() const
    {
        std::lock_guard lock(mutex);
        return callCount;
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int callCount = 0;
    QStringList lastLanguages;
    bool lastCorrection = false;
    QSize lastSize;

private:
    void record(const RecognitionImage &image, const QStringList &languages)
    {
        std::lock_guard lock(mutex);
        ++callCount;
        lastLanguages = languages;
        lastSize = QSize(image.width, image.height);
    }

    Result<void> wait(RecognitionCancellation &cancellation)
    {
        if (timing == Timing::atOnce)
            return {};
        if (timing == Timing::whenCancelled) {
            cancellation.setOnCancel([this] {
                std::lock_guard lock(mutex);
                changed.notify_all();
            });
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return cancellation.isCancelled(); });
            return fail(RecognitionErrors::cancelled());
        }
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return released; });
        return {};
    }
};

// Runs background work on real threads; settle() joins them and then runs the
// main-thread completions in order, so every test sees one fixed sequence.
class ThreadRunner {
public:
    ~ThreadRunner()
    {
        for (Job &job : jobs)
            job.thread.join();
    }

    void run(std::function<void()> work, std::function<void()> finished)
    {
        jobs.push_back(Job{std::thread(std::move(work)), std::move(finished)});
    }

    void settle()
    {
        std::vector<Job> done = std::move(jobs);
        jobs.clear();
        for (Job &job : done) {
            job.thread.join();
            job.finished();
        }
    }

    std::size_t pending() const { return jobs.size(); }

private:
    struct Job {
        std::thread thread;
        std::function<void()> finished;
    };
    std::vector<Job> jobs;
};

// Link metadata answered by the test.
class FakeLinkFetcher final : public LinkMetadataFetcher {
public:
    struct Request {
        QUrl url;
        Completion done;
        std::shared_ptr<bool> cancelled;
    };

    std::unique_ptr<LinkFetch> fetch(const QUrl &url, Completion done) override
    {
        auto cancelled = std::make_shared<bool>(false);
        requests.append(Request{url, std::move(done), cancelled});
        return std::make_unique<Handle>(cancelled);
    }

    // Answers request `index` unless it was cancelled.
    void answer(qsizetype index, Result<LinkPageInfo> result)
    {
        Request &request = requests[index];
        if (!*request.cancelled && request.done)
            std::exchange(request.done, nullptr)(std::move(result));
    }

    static LinkPageInfo page(const QUrl &url, const QString &title)
    {
        LinkPageInfo info;
        info.url = url;
        info.ogTitle = title;
        return info;
    }

    QList<Request> requests;

private:
    class Handle final : public LinkFetch {
    public:
        explicit Handle(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
        ~Handle() override { cancel(); }
        void cancel() override { *m_cancelled = true; }

    private:
        std::shared_ptr<bool> m_cancelled;
    };
};

// Counts what the model asks of the web-page snapshotter.
class CountingSnapshotter final : public PageSnapshotter {
public:
    explicit CountingSnapshotter(std::shared_ptr<QPair<int, int>> counts) : m_counts(std::move(counts)) {}
    void cancel() override { ++m_counts->first; }
    void clearCache() override { ++m_counts->second; }

private:
    std::shared_ptr<QPair<int, int>> m_counts;
};

// The application model with scripted recognition, alerts, URL opener and link
// metadata, and the shell's callbacks recorded.
class EditingFixture : public AppModelFixture {
public:
    void TearDown() override
    {
        // No recognition may stay blocked on a thread.
        recognition->release();
        if (model)
            model->capture().cancelRecognition();
        runner.settle();
        AppModelFixture::TearDown();
    }

    AppModel &launch(std::optional<QString> selfCheckDirectory = std::nullopt)
    {
        AppModel::Services s = services();
        s.recognition = recognition;
        s.linkFetcher = links;
        s.urlOpener = opener;
        s.alerts = alerts;
        s.runInBackground = [this](std::function<void()> work, std::function<void()> finished) {
            runner.run(std::move(work), std::move(finished));
        };
        s.makePageSnapshotter = [counts = snapshots] { return std::make_unique<CountingSnapshotter>(counts); };
        model = std::make_unique<AppModel>(std::move(s), selfCheckDirectory);
        QObject::connect(model.get(), &AppModel::feedbackRequested, [this](const QString &text, bool success) {
            toasts.append({text, success});
        });
        QObject::connect(model.get(), &AppModel::previewRequested,
                         [this](const std::optional<Clip> &clip) { previews.append(clip); });
        store->upserts.clear();
        store->removals.clear();
        return *model;
    }

    // Adds history clips "h0"... with increasing use times (the last is the newest).
    QList<Clip> addHistory(int count, const QString &prefix = QStringLiteral("h"))
    {
        QList<Clip> list = model->clips();
        QList<Clip> added;
        for (int i = 0; i < count; ++i) {
            Clip clip = Clip::fromText(prefix + QString::number(i), QStringLiteral("test"));
            clip.usedAt = Timestamp{700'000'000.0 + i};
            list.append(clip);
            added.append(clip);
        }
        EXPECT_TRUE(model->commit(list));
        return added;
    }

    Clip addTemplate(const QString &name, const QString &folder, const QString &text = QStringLiteral("body"))
    {
        Clip clip = Clip::fromText(text, QString()).asTemplate(name, folder, {});
        EXPECT_TRUE(model->editing().saveTemplate(clip));
        return clip;
    }

    std::optional<Clip> clipWithId(const QUuid &id) const
    {
        for (const Clip &clip : model->clips()) {
            if (clip.id == id)
                return clip;
        }
        return std::nullopt;
    }

    QString boardText() const
    {
        const auto data = model->pasteboard().data(0, PasteboardType::string);
        return data ? QString::fromUtf8(*data) : QString();
    }

    static QImage image(int width, int height)
    {
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        return picture;
    }

    std::shared_ptr<FakeRecognition> recognition = std::make_shared<FakeRecognition>();
    std::shared_ptr<FakeLinkFetcher> links = std::make_shared<FakeLinkFetcher>();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<QPair<int, int>> snapshots = std::make_shared<QPair<int, int>>(0, 0);
    ThreadRunner runner;
    QList<QPair<QString, bool>> toasts;
    QList<std::optional<Clip>> previews;
};

} // namespace ostrel::test
