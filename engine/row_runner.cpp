#include "row_runner.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {
struct RowBoard {
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable finished;
    std::vector<char> done;

    int Claim(int height) {
        if (stop.load()) return height;
        const int row = next.fetch_add(1);
        return row < height ? row : height;
    }
    void MarkDone(int row) {
        {
            std::lock_guard<std::mutex> guard(lock);
            done[row] = 1;
        }
        finished.notify_all();
    }
    bool IsDone(int row) {
        std::lock_guard<std::mutex> guard(lock);
        return done[row] != 0;
    }
    void WaitFor(int row) {
        std::unique_lock<std::mutex> guard(lock);
        finished.wait(guard, [&] { return done[row] != 0; });
    }
};
}  // namespace

void RunRows(int height, int threads, const std::function<RowWork()>& makeWorker,
             const std::function<void(int)>& report) {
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
    std::vector<std::jthread> helpers;
    for (int i = 1; i < threads; ++i) {
        helpers.emplace_back([&board, height, work = makeWorker()] {
            for (int row = board.Claim(height); row < height; row = board.Claim(height)) {
                work(row);
                board.MarkDone(row);
            }
        });
    }
    try {
        int reported = 0;
        while (reported < height) {
            const int row = board.Claim(height);
            if (row < height) {
                own(row);
                board.MarkDone(row);
            } else {
                board.WaitFor(reported);
            }
            while (reported < height && board.IsDone(reported)) report(reported++);
        }
    } catch (...) {
        board.stop.store(true);
        throw;  // the helpers are joined as they go out of scope
    }
}
