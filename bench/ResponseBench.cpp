// How soon the window handles an event posted from another thread (as an
// accessibility client's question comes in), for bench/responsiveness.sh:
// first while idle, then while a page job's download is stalled, then, given
// files, while a batch of them converts with the real decoder (as many at
// once as the window runs; long files, so that they outlast the measurement).
// Usage: wavelark_responsebench [SAMPLES [FILE...]]   (default 200 for each state)
// Prints the median and the 95th percentile of each state in milliseconds.
#include "bench/RunningDecoders.h"
#include "pagefetch/HttpClient.h"
#include "support/PromptRecorder.h"
#include "support/TestWindow.h"
#include "support/VideoSite.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSpacing = std::chrono::milliseconds(10);
const auto kProbeType = QEvent::Type(QEvent::registerEventType());

// Which state is being measured: events posted in one state and handled in
// another are not counted.
enum Phase { Between = 0, Idle = 1, Stalled = 2, Decoding = 3 };

// How long the decoders' state waits for a decoder on every CPU before it
// measures with as many as the window has started.
constexpr int kRampUpMs = 3000;

struct ProbeEvent : QEvent {
    ProbeEvent(int phase)
        : QEvent(kProbeType)
        , phase(phase)
        , posted(Clock::now())
    {
    }
    int phase;
    Clock::time_point posted;
};

class Probe final : public QObject {
public:
    std::atomic<int> phase{Between};
    std::vector<double> samples[4];
    std::size_t wanted = 200;
    // Runs once `wanted` samples of the phase are in.
    std::function<void()> done;

    bool event(QEvent *e) override
    {
        if (e->type() != kProbeType)
            return QObject::event(e);
        const auto *probe = static_cast<ProbeEvent *>(e);
        const int now = phase.load();
        if (probe->phase == now && now != Between) {
            samples[now].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - probe->posted).count());
            if (samples[now].size() == wanted) {
                phase = Between;
                if (done)
                    done();
            }
        }
        return true;
    }
};

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// Runs the event loop until the probe has its samples of `phase` or `ms` have passed.
bool CollectIdle(Probe &probe, int ms)
{
    QEventLoop loop;
    probe.done = [&loop] { loop.quit(); };
    probe.phase = Idle;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    probe.done = nullptr;
    probe.phase = Between;
    return probe.samples[Idle].size() >= probe.wanted;
}

QByteArray WatchPage()
{
    return "<title>YouTube - Bench</title>\n\"video_id\": \"abcdefghijk\",\nfullscreenUrl&t=TOKENabcdefgh&\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Probe probe;
    probe.wanted = argc > 1 ? std::size_t(std::max(10, std::atoi(argv[1]))) : 200;

    VideoSite site;
    if (!site.start()) {
        std::fprintf(stderr, "the video site did not start\n");
        return 1;
    }
    site.setPage(WatchPage());
    site.setVideo(QByteArray(1 << 20, 'v'));
    site.setBody(VideoSite::Body::Stall);
    TSettings settings = TestSettings();
    settings.SiteBase = site.base();
    settings.StallTimeoutSec = 600; // the stall outlasts the measurement
    PromptRecorder prompts;
    TestWindow w(settings);
    QTemporaryDir out;
    AddPage(w, site.watchUrl());
    if (w->RowCount() != 1) {
        std::fprintf(stderr, "the page address was not taken\n");
        return 1;
    }

    std::atomic<bool> stop{false};
    std::thread poster([&] {
        while (!stop) {
            QCoreApplication::postEvent(&probe, new ProbeEvent(probe.phase.load()));
            std::this_thread::sleep_for(kSpacing);
        }
    });
    const int limitMs = int(probe.wanted) * 10 * 5 + 10000;
    bool ok = CollectIdle(probe, limitMs);

    // The batch starts; the measurement begins once the video's body stalls,
    // and the user stops the batch once it is over, answering Yes.
    prompts.answers.enqueue(out.path());
    probe.done = [&] {
        prompts.replies.enqueue(true);
        w->EscapeShortcutActivated();
    };
    QEventLoop batch;
    QTimer watch;
    bool started = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (started) {
            if (w->IsIdle())
                batch.quit();
            return;
        }
        const auto requests = site.requests();
        if (!w->IdHTTP->InTransfer()
            || std::none_of(requests.begin(), requests.end(), [](const VideoSite::Request &r) {
                   return r.target.startsWith("/videoplayback/");
               }))
            return;
        started = true;
        probe.phase = Stalled;
    });
    watch.start(20);
    QTimer::singleShot(0, w.form.get(), [&] { Click(w.form.get(), "ConvertToolButton"); });
    QTimer::singleShot(limitMs * 2, &batch, &QEventLoop::quit);
    batch.exec();
    ok = ok && probe.samples[Stalled].size() >= probe.wanted;
    const bool stalledIdle = w->IsIdle();

    // A fresh window (the stopped page job stays in the first one's list)
    // converts the files; once a decoder runs on every CPU, or as many as
    // the window starts, the measurement begins, and the user stops the
    // batch once it is over.
    const int cpus = UsableCpus();
    const int files = argc - 2;
    int atStart = 0, fewest = 0, most = 0;
    bool decodersIdle = true;
    if (ok && files > 0) {
        TestWindow d(TSettings::CompiledIn());
        for (int i = 2; i < argc; ++i)
            AddFile(d, prompts, QString::fromLocal8Bit(argv[i]));
        QTemporaryDir decoded;
        prompts.answers.enqueue(decoded.path());
        const int wantedDecoders = std::min(cpus, files);
        bool measuring = false, stopped = false;
        probe.done = [&] {
            stopped = true;
            prompts.replies.enqueue(true);
            d->EscapeShortcutActivated();
        };
        QEventLoop converting;
        QElapsedTimer sinceClick;
        QTimer count;
        QObject::connect(&count, &QTimer::timeout, [&] {
            if (stopped) {
                if (d->IsIdle())
                    converting.quit();
                return;
            }
            const int n = RunningDecoders();
            if (measuring) {
                fewest = std::min(fewest, n);
                most = std::max(most, n);
                return;
            }
            if (n >= wantedDecoders || (n > 0 && sinceClick.elapsed() > kRampUpMs)) {
                measuring = true;
                atStart = fewest = most = n;
                probe.phase = Decoding;
            }
        });
        count.start(20);
        sinceClick.start();
        QTimer::singleShot(0, d.form.get(), [&] { Click(d.form.get(), "ConvertToolButton"); });
        QTimer::singleShot(limitMs * 2, &converting, &QEventLoop::quit);
        converting.exec();
        probe.phase = Between;
        probe.done = nullptr;
        ok = probe.samples[Decoding].size() >= probe.wanted;
        decodersIdle = d->IsIdle();
    }
    stop = true;
    poster.join();

    const auto &idle = probe.samples[Idle];
    const auto &busy = probe.samples[Stalled];
    const auto &decoding = probe.samples[Decoding];
    std::printf("events posted from another thread, one every %lld ms; %zu handled in each state\n",
                static_cast<long long>(kSpacing.count()), probe.wanted);
    std::printf("idle:              median %6.2f ms, 95th percentile %6.2f ms\n", Percentile(idle, 0.5),
                Percentile(idle, 0.95));
    std::printf("download stalled:  median %6.2f ms, 95th percentile %6.2f ms (goal: both within 20 ms)\n",
                Percentile(busy, 0.5), Percentile(busy, 0.95));
    if (files > 0) {
        std::printf("decoders running:  median %6.2f ms, 95th percentile %6.2f ms (goal: as idle, within its "
                    "noise)\n",
                    Percentile(decoding, 0.5), Percentile(decoding, 0.95));
        std::printf(
            "  %d files, %d CPUs usable; decoders running at the start %d, during the measurement %d to "
            "%d\n",
            files, cpus, atStart, fewest, most);
        if (!idle.empty() && !decoding.empty())
            std::printf("  busy/idle: median %.2f, 95th percentile %.2f\n",
                        Percentile(decoding, 0.5) / std::max(Percentile(idle, 0.5), 1e-3),
                        Percentile(decoding, 0.95) / std::max(Percentile(idle, 0.95), 1e-3));
    }
    if (!ok || !stalledIdle || !decodersIdle) {
        std::fprintf(stderr, "the measurement did not finish (idle %zu, stalled %zu, decoding %zu samples)\n",
                     idle.size(), busy.size(), decoding.size());
        return 1;
    }
    if (files > 0 && fewest == 0)
        std::fprintf(stderr, "the decoders ended before the measurement did: give longer files\n");
    return files > 0 && fewest == 0 ? 1 : 0;
}
