/*
 * Listens on each port in a thread of its own and gathers their news in one locked store. The
 * calling thread alone empties it, calls the observer and settles the outcome, so neither of those
 * needs a lock. A find or the caller's stop request ends the listening early, yet the search
 * returns only after each thread has handed in its result.
 */
#include "probes/ListeningSearch.h"

#include "probes/SearchedPorts.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace probes {

namespace {

// How often the search's thread passes progress on while ports listen.
constexpr auto kProgressEvery = std::chrono::milliseconds(50);

struct Step {
    QString port;
    int baud = 0;
    CharacterFormat format;
};

// What the listeners' threads report, for the search's thread to pass on.
class Reports {
public:
    void Progress(Step step)
    {
        const std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
        changed_.notify_one();
    }
    void Done(PortListenResult result)
    {
        const std::lock_guard lock(mutex_);
        results_.push_back(std::move(result));
        changed_.notify_one();
    }
    // Waits a little for news; gives the steps and results gathered since.
    void Take(std::deque<Step>& steps, std::vector<PortListenResult>& results)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kProgressEvery, [this] { return !steps_.empty() || !results_.empty(); });
        // The swap leaves the caller's last batch, already passed on, in steps_, so it is dropped
        // here. Results are appended instead: the caller must empty its own list between calls.
        steps.swap(steps_);
        steps_.clear();
        for (auto& result : results_)
            results.push_back(std::move(result));
        results_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Step> steps_;
    std::vector<PortListenResult> results_;
};

}  // namespace

ListenOptions ListenOptions::Defaults()
{
    ListenOptions options;
    const auto ports = SearchedComPorts();
    options.ports.assign(ports.begin(), ports.end());
    options.rates = {9600, 4800, 2400, 19200, 1200, 38400, 57600, 115200, 600, 300};
    options.formats = CommonCharacterFormats();
    return options;
}

ListenOutcome ListenForScale(const ListenOptions& options, ListenObserver& observer, std::stop_token stop)
{
    Reports reports;
    std::stop_source everyone;
    // A stop source of the search's own lets a find end the listening, which the caller's token
    // cannot do; the caller's request is passed on to it.
    const std::stop_callback passOn(stop, [&everyone] { everyone.request_stop(); });
    const ListenProgress progress = [&reports](const QString& port, int baud, const CharacterFormat& format) {
        reports.Progress({port, baud, format});
    };
    // Declared after all that the threads refer to, so they are joined before any of it goes.
    std::vector<std::jthread> listeners;
    listeners.reserve(options.ports.size());
    for (const QString& port : options.ports)
        listeners.emplace_back([&, port, token = everyone.get_token()] {
            reports.Done(ListenOnPort(port, options.rates, options.formats, progress, token));
        });

    ListenOutcome outcome;
    std::size_t done = 0;
    std::deque<Step> steps;
    std::vector<PortListenResult> results;
    while (done < listeners.size()) {
        reports.Take(steps, results);
        for (const Step& step : steps)
            if (!everyone.stop_requested())
                observer.Listening(step.port, step.baud, step.format);
        for (PortListenResult& result : results) {
            outcome.portsListened += result.state == PortListened::Listened;
            outcome.portsBusy += result.state == PortListened::Busy;
            // Of two finds, the one handed in first stays; the later port still counts as listened
            // to.
            if (result.found && !outcome.found) {
                outcome.found = std::move(result.found);
                everyone.request_stop();
            }
        }
        // One result per thread: with three ports, batches of two and one end the loop.
        done += results.size();
        results.clear();
    }
    // A search called off finds nothing, even if a port had just answered.
    if (stop.stop_requested())
        outcome.found.reset();
    return outcome;
}

}  // namespace probes
