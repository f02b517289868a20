#pragma once
// Spreads the rows of a picture over several threads while the calling thread
// reports finished rows strictly in order.

#include <functional>

using RowWork = std::function<void(int row)>;

// makeWorker is called once per thread (on the calling thread) and gives that thread
// its own row function. report(row) is called on the calling thread for rows
// 0 .. height - 1 in order, each after the row is finished. If report or a row
// function throws, the threads stop taking rows, are joined, and the exception goes
// on to the caller on the calling thread.
//
// ahead > 0 bounds how far the rows may run before the report: a row is begun only once
// every row at least ahead before it has been reported (report has returned), so the
// rows begun and not yet reported always lie within ahead consecutive rows, and a row's
// results can be kept in slot row % ahead of a ring until its report. 0: no bound.
void RunRows(int height, int threads, const std::function<RowWork()>& makeWorker,
             const std::function<void(int)>& report, int ahead = 0);
