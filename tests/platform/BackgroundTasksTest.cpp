// Work off the main thread with its result posted back, and delayed jobs that
// can be called off.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "fakes/ManualExecutor.h"
#include "platform/BackgroundTasks.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundTasksTest, PostsTheResultOrTheErrorToTheMainExecutor) {
    test::ManualExecutor main;
    BackgroundTasks tasks(main);
    int value = 0;
    std::string error;
    // The job's return value is posted to main and handed to the second function, and an exception
    // to the third.
    tasks.run([](std::stop_token) { return 42; }, [&](int v) { value = v; },
              [](std::exception_ptr) {});
    tasks.run([](std::stop_token) -> int { throw std::runtime_error("no"); }, [](int) {},
              [&](std::exception_ptr e) {
                  try {
                      std::rethrow_exception(e);
                  } catch (const std::exception& ex) {
                      error = ex.what();
                  }
              });
    // Loops because a worker may post after a pass that found nothing; it stops once both results
    // are in, or when a pass of up to 10 s runs no job.
    while ((value == 0 || error.empty()) && main.runUntilIdle(10s) > 0) {
    }
    EXPECT_EQ(value, 42);
    EXPECT_EQ(error, "no");
}

TEST(BackgroundTasksTest, ACancelledJobIsStoppedAndNeverDelivers) {
    test::ManualExecutor main;
    std::atomic<bool> sawStop = false;
    bool delivered = false;
    {
        BackgroundTasks tasks(main);
        auto handle = tasks.run(
            [&](std::stop_token stop) {
                while (!stop.stop_requested()) {
                    std::this_thread::sleep_for(1ms);
                }
                sawStop = true;
            },
            [&] { delivered = true; }, [&](std::exception_ptr) { delivered = true; });
        // Cancel only requests the stop; the job ends itself by watching its token.
        handle.cancel();
        EXPECT_TRUE(handle.cancelled());
    }  // joins
    EXPECT_TRUE(sawStop);
    main.runAll();
    // Nothing was posted for the cancelled job, so running main's jobs delivers nothing.
    EXPECT_FALSE(delivered);
}

TEST(BackgroundTasksTest, StopAllEndsEveryRunningJobWithoutWaitingAndLaterJobsStillRun) {
    test::ManualExecutor main;
    BackgroundTasks tasks(main);
    std::atomic<int> stopped = 0;
    std::atomic<bool> release = false;
    int delivered = 0;
    const auto watchful = [&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(1ms);
        }
        ++stopped;
    };
    tasks.run(
        watchful, [&] { ++delivered; }, [&](std::exception_ptr) { ++delivered; });
    tasks.run(
        watchful, [&] { ++delivered; }, [&](std::exception_ptr) { ++delivered; });
    // One that does not look at its token: stopAll must not wait for it.
    tasks.run(
        [&](std::stop_token) {
            while (!release) {
                std::this_thread::sleep_for(1ms);
            }
        },
        [&] { ++delivered; }, [&](std::exception_ptr) { ++delivered; });
    // Stop is requested from every running job and the call returns without joining any of them.
    tasks.stopAll();
    while (stopped < 2) {
        std::this_thread::sleep_for(1ms);
    }
    // Only the job that ignores its token is still counted as running.
    EXPECT_EQ(tasks.running(), 1u);
    release = true;
    while (tasks.running() > 0) {
        std::this_thread::sleep_for(1ms);
    }
    main.runAll();
    EXPECT_EQ(delivered, 0) << "a stopped job delivers nothing, also when it ends on its own";

    int value = 0;
    // A job started after stopAll gets a token that is not stopped, so it returns 7, not -1.
    tasks.run([](std::stop_token stop) { return stop.stop_requested() ? -1 : 7; },
              [&](int v) { value = v; }, [](std::exception_ptr) {});
    while (value == 0 && main.runUntilIdle(10s) > 0) {
    }
    EXPECT_EQ(value, 7);
}

TEST(BackgroundTasksTest, NothingIsDeliveredOnceTheRunnerIsGone) {
    test::ManualExecutor main;
    bool delivered = false;
    {
        BackgroundTasks tasks(main);
        // The result is posted but the runner is destroyed before main runs, so it is never
        // delivered.
        tasks.run([](std::stop_token) {}, [&] { delivered = true; }, [](std::exception_ptr) {});
    }
    main.runAll();
    EXPECT_FALSE(delivered);
}

TEST(ScheduledJobTest, ACancelledJobDoesNotRun) {
    test::ManualExecutor main;
    int ran = 0;
    // Only kept runs: dropped is cancelled by hand and scoped by its destructor at the end of its
    // block, so ran is 1, not 11 or 111.
    ScheduledJob kept = main.schedule(100ms, [&] { ran += 1; });
    ScheduledJob dropped = main.schedule(100ms, [&] { ran += 10; });
    dropped.cancel();
    {
        ScheduledJob scoped = main.schedule(100ms, [&] { ran += 100; });
    }
    main.advance(100ms);
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace quillark
