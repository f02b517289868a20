#include "row_runner.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {
struct RowBoard {
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable finished;
    std::condition_variable advanced;  // reported has grown, or stop is set
    std::vector<char> done;
    std::exception_ptr failure;  // the first failure of a helper thread
    int ahead = 0;               // RunRows' bound; 0: none
    int reported = 0;            // rows whose report has returned, under lock

    // The next row to compute, or height when there is none (any more, or for now:
    // within the bound, a helper waits for the report to move on; the calling thread,
    // which makes the reports, does not).
    int Claim(int height, bool wait) {
        if (ahead <= 0) {
            if (stop.load()) return height;
            const int row = next.fetch_add(1);
            return row < height ? row : height;
        }
        std::unique_lock<std::mutex> guard(lock);
        const auto open = [&] {
            return stop.load() || next.load() >= height || next.load() < reported + ahead;
        };
        if (wait) advanced.wait(guard, open);
        if (!open() || stop.load() || next.load() >= height) return height;
        return next.fetch_add(1);
    }
    void Reported(int count) {
        if (ahead <= 0) return;
        {
            std::lock_guard<std::mutex> guard(lock);
            reported = count;
        }
        advanced.notify_all();
    }
    void Stop() {
        {
            std::lock_guard<std::mutex> guard(lock);
            stop.store(true);
        }
        advanced.notify_all();
    }
    void MarkDone(int row) {
        {
            std::lock_guard<std::mutex> guard(lock);
            done[row] = 1;
        }
        finished.notify_all();
    }
    void Fail(std::exception_ptr error) {
        {
            std::lock_guard<std::mutex> guard(lock);
            stop.store(true);
            if (!failure) failure = error;
        }
        finished.notify_all();
        advanced.notify_all();
    }
    // True when the row is done; rethrows a helper's failure on the calling thread.
    bool IsDone(int row) {
        std::lock_guard<std::mutex> guard(lock);
        if (failure) std::rethrow_exception(failure);
        return done[row] != 0;
    }
    void WaitFor(int row) {
        std::unique_lock<std::mutex> guard(lock);
        finished.wait(guard, [&] { return done[row] != 0 || failure; });
        if (failure) std::rethrow_exception(failure);
    }
};

void Help(RowBoard& board, int height, const RowWork& work) {
    try {
        for (int row = board.Claim(height, true); row < height; row = board.Claim(height, true)) {
            work(row);
            board.MarkDone(row);
        }
    } catch (...) {
        board.Fail(std::current_exception());
    }
}
}  // namespace

void RunRows(int height, int threads, const std::function<RowWork()>& makeWorker,
             const std::function<void(int)>& report, int ahead) {
    if (height <= 0) return;
    RowWork own = makeWorker();
    if (threads <= 1) {
        for (int row = 0; row < height; ++row) {
            own(row);
            report(row);
        }
        return;
    }
    RowBoard board;
    board.done.assign(height, 0);
    board.ahead = ahead;
    std::vector<std::jthread> helpers;
    try {
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back(
                [&board, height, work = makeWorker()] { Help(board, height, work); });
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running and this one do all rows.
    }
    try {
        int reported = 0;
        while (reported < height) {
            const int row = board.Claim(height, false);
            if (row < height) {
                own(row);
                board.MarkDone(row);
            } else {
                board.WaitFor(reported);
            }
            const int before = reported;
            while (reported < height && board.IsDone(reported)) report(reported++);
            if (reported != before) board.Reported(reported);
        }
    } catch (...) {
        board.Stop();
        throw;  // the helpers are joined as they go out of scope
    }
}
