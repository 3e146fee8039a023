// How soon the window handles an event posted from another thread (as an
// accessibility client's question comes in), for bench/responsiveness.sh:
// first while idle, then while a page job's download is stalled.
// Usage: wavelark_responsebench [SAMPLES]   (default 200 for each state)
// Prints the median and the 95th percentile of each state in milliseconds.
#include "pagefetch/HttpClient.h"
#include "support/PromptRecorder.h"
#include "support/TestWindow.h"
#include "support/VideoSite.h"

#include <QApplication>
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
enum Phase { Between = 0, Idle = 1, Stalled = 2 };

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
    std::vector<double> samples[3];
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
    stop = true;
    poster.join();

    const auto &idle = probe.samples[Idle];
    const auto &busy = probe.samples[Stalled];
    std::printf("events posted from another thread, one every %lld ms; %zu handled in each state\n",
                static_cast<long long>(kSpacing.count()), probe.wanted);
    std::printf("idle:              median %6.2f ms, 95th percentile %6.2f ms\n", Percentile(idle, 0.5),
                Percentile(idle, 0.95));
    std::printf("download stalled:  median %6.2f ms, 95th percentile %6.2f ms (goal: both within 20 ms)\n",
                Percentile(busy, 0.5), Percentile(busy, 0.95));
    if (!ok || !w->IsIdle()) {
        std::fprintf(stderr, "the measurement did not finish (idle %zu, stalled %zu samples)\n", idle.size(),
                     busy.size());
        return 1;
    }
    return 0;
}
