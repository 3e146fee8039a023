// The batch's time left against the truth, for bench/timeleft.sh: a batch of
// equal jobs played on a simulated clock, with the decoder's progress every
// quarter second, a little per-job cost and jitter in each job's time.
#include "conversion/BatchEstimate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char **argv)
{
    const int jobs = argc > 1 ? std::atoi(argv[1]) : 40;
    const unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : 1;
    constexpr std::int64_t kBytes = 3'000'000;
    constexpr std::int64_t kJobMs = 1000, kOverheadMs = 60, kTickMs = 250;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0.85, 1.15);

    // Each job's decoder time, then the events of the whole batch.
    std::vector<std::int64_t> jobMs;
    std::int64_t total = 0;
    for (int j = 0; j < jobs; ++j) {
        jobMs.push_back(std::int64_t(std::llround(kJobMs * jitter(random))));
        total += kOverheadMs + jobMs.back();
    }

    BatchEstimate estimate;
    estimate.Start(std::vector<std::int64_t>(std::size_t(jobs), kBytes), 0);
    const double checkpoints[] = {0.10, 0.50, 0.90};
    std::size_t next = 0;
    std::int64_t now = 0;
    auto check = [&](std::int64_t at) {
        // The estimate the window shows at each checkpoint of the true time.
        while (next < std::size(checkpoints) && at >= std::int64_t(checkpoints[next] * double(total))) {
            const std::int64_t truth = total - at;
            const auto left = estimate.MsLeft(at);
            if (left)
                std::printf("at %2.0f %%: %6.1f s left, estimate %6.1f s, error %5.1f %%\n",
                            checkpoints[next] * 100, truth / 1000.0, *left / 1000.0,
                            100.0 * std::abs(double(*left - truth)) / double(truth));
            else
                std::printf("at %2.0f %%: %6.1f s left, no estimate yet\n", checkpoints[next] * 100,
                            truth / 1000.0);
            ++next;
        }
    };
    for (int j = 0; j < jobs; ++j) {
        now += kOverheadMs;
        estimate.SetProgress(j, 0.0);
        // Progress lines while the decoder runs; the estimate stays as it was
        // between them, so every moment is checked against the last one.
        for (std::int64_t t = kTickMs; t < jobMs[std::size_t(j)]; t += kTickMs) {
            for (std::int64_t ms = now + t - kTickMs; ms < now + t; ms += 10)
                check(ms);
            estimate.SetProgress(j, double(t) / double(jobMs[std::size_t(j)]));
        }
        for (std::int64_t ms = now; ms < now + jobMs[std::size_t(j)]; ms += 10)
            check(ms);
        now += jobMs[std::size_t(j)];
        estimate.SetProgress(j, 1.0);
    }
    return 0;
}
