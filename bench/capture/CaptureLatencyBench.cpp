// A copy's way into the history in a real X11 session, as a person meets it:
// the time from another program taking the clipboard to the clip's row being
// committed (median and worst over 30 copies, three of them after a long
// quiet), how many of ten copies made 20 ms apart are kept, and what wakes the
// process while nothing happens. Needs an X session: run it with
// scripts/with-x11. One iteration of about three minutes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <sqlite3.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/AppModel.h"
#include "support/TempDir.h"
#include "x11/X11ModelPlatform.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Runs the event loop for `duration` with no timer of ours inside it.
void idle(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Another program's clipboard, on a connection of its own: takes the
// clipboard with a text (a new window per copy) and answers for it from a
// thread of its own, as any program that copies does.
class TextOwner {
  public:
    TextOwner() : c_(xcb_connect(nullptr, nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        clipboard_ = atom("CLIPBOARD");
        targets_ = atom("TARGETS");
        utf8_ = atom("UTF8_STRING");
        thread_ = std::thread([this] { serve(); });
    }
    ~TextOwner() {
        stopping_ = true;
        // An event to a window of ours wakes the thread.
        xcb_client_message_event_t wake{};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.format = 32;
        wake.window = own("");
        wake.type = targets_;
        xcb_send_event(c_, 0, wake.window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&wake));
        xcb_flush(c_);
        thread_.join();
        xcb_disconnect(c_);
    }

    // Takes the clipboard with `text`; the moment it did so.
    SteadyClock::time_point copy(const std::string& text) {
        const auto now = SteadyClock::now();
        own(text);
        xcb_flush(c_);
        return now;
    }

  private:
    xcb_atom_t atom(const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                nullptr),
            &std::free);
        return reply ? reply->atom : XCB_NONE;
    }

    xcb_window_t own(const std::string& text) {
        const xcb_window_t window = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        {
            std::lock_guard lock(mutex_);
            text_ = text;
        }
        xcb_set_selection_owner(c_, window, clipboard_, XCB_CURRENT_TIME);
        if (previous_ != XCB_NONE) {
            xcb_destroy_window(c_, previous_);
        }
        previous_ = window;
        return window;
    }

    void serve() {
        while (xcb_generic_event_t* raw = xcb_wait_for_event(c_)) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
            if (stopping_) {
                return;
            }
            if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST) {
                continue;
            }
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(raw);
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = request->property;
            if (request->target == targets_) {
                const xcb_atom_t offered[] = {targets_, utf8_};
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request->requestor,
                                    request->property, XCB_ATOM_ATOM, 32, 2, offered);
            } else if (request->target == utf8_) {
                std::lock_guard lock(mutex_);
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request->requestor,
                                    request->property, utf8_, 8,
                                    static_cast<std::uint32_t>(text_.size()), text_.data());
            } else {
                notify.property = XCB_NONE;
            }
            xcb_send_event(c_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&notify));
            xcb_flush(c_);
        }
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE;
    xcb_atom_t targets_ = XCB_NONE;
    xcb_atom_t utf8_ = XCB_NONE;
    xcb_window_t previous_ = XCB_NONE;
    std::mutex mutex_;
    std::string text_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Watches the clip table from a connection of its own while a copy is on its
// way, and tells the moment a new row is committed.
class CommitWatch {
  public:
    explicit CommitWatch(const std::filesystem::path& file) {
        sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    }
    ~CommitWatch() { sqlite3_close(db_); }

    std::int64_t rows() {
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db_, "SELECT count(*) FROM clips", -1, &count, nullptr);
        std::int64_t n = -1;
        if (sqlite3_step(count) == SQLITE_ROW) {
            n = sqlite3_column_int64(count, 0);
        }
        sqlite3_finalize(count);
        return n;
    }

    // Runs the GUI thread's event loop until more than `before` rows are
    // committed; the moment that was seen (the check runs every 0.2 ms on a
    // thread of its own), or nothing after 10 s.
    std::optional<SteadyClock::time_point> waitBeyond(std::int64_t before) {
        QEventLoop loop;
        std::atomic<bool> done{false};
        SteadyClock::time_point seen;
        std::thread checker([&] {
            const auto limit = SteadyClock::now() + 10s;
            while (SteadyClock::now() < limit) {
                if (rows() > before) {
                    seen = SteadyClock::now();
                    done = true;
                    break;
                }
                std::this_thread::sleep_for(200us);
            }
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        loop.exec();
        checker.join();
        return done ? std::optional(seen) : std::nullopt;
    }

  private:
    sqlite3* db_ = nullptr;
};

// Context switches of every thread of this process so far: each is a time
// it went to sleep or was woken.
std::int64_t contextSwitches() {
    std::int64_t total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                total += std::stoll(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

void BM_CopyToCommittedRow(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no X session (run under scripts/with-x11)");
        return;
    }
    int argc = 1;
    char name[] = "capture_latency_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    for (auto _ : state) {
        test::TempDir data;
        test::TempDir apps;
        test::X11ModelPlatform platform(apps.path());
        AppModel::Options options;
        options.dataDirectory = [&] { return data.path(); };
        AppModel model(platform.services(), options);
        model.start();
        CommitWatch watch(data.path() / AppDatabase::fileName);
        TextOwner owner;
        int copied = 0;
        std::vector<double> latencies;
        std::vector<double> afterQuiet;
        const auto measure = [&](std::vector<double>* also) {
            const auto before = watch.rows();
            const auto at = owner.copy("a small text, copy " + std::to_string(++copied));
            const auto committed = watch.waitBeyond(before);
            if (!committed) {
                return false;
            }
            const double ms = std::chrono::duration<double, std::milli>(*committed - at).count();
            latencies.push_back(ms);
            if (also != nullptr) {
                also->push_back(ms);
            }
            return true;
        };

        // Warm: the first copy of a session opens what later ones reuse.
        owner.copy("warming up");
        idle(2s);

        // A quiet minute: whatever wakes the process now is on a schedule.
        const auto switchesBefore = contextSwitches();
        const int timersBefore = platform.counted.delayedJobsRun;
        idle(60s);
        const auto idleSwitches = contextSwitches() - switchesBefore;
        const int idleTimers = platform.counted.delayedJobsRun - timersBefore;

        bool ok = measure(&afterQuiet);
        for (int i = 0; ok && i < 2; ++i) {
            idle(35s);
            ok = measure(&afterQuiet);
        }
        for (int i = 0; ok && i < 27; ++i) {
            idle(300ms);
            ok = measure(nullptr);
        }
        if (!ok) {
            state.SkipWithError("a copy was not committed within 10 s");
            return;
        }

        // Ten xclip copies 20 ms apart, as a script or a fast hand makes them.
        idle(1s);
        const auto beforeBurst = watch.rows();
        std::vector<std::unique_ptr<QProcess>> copiers;
        for (int i = 0; i < 10; ++i) {
            auto xclip = std::make_unique<QProcess>();
            xclip->start("xclip", {"-quiet", "-selection", "clipboard", "-i"});
            xclip->write(("burst copy " + std::to_string(i)).c_str());
            xclip->closeWriteChannel();
            copiers.push_back(std::move(xclip));
            idle(20ms);
        }
        idle(3s);
        const auto kept = watch.rows() - beforeBurst;
        for (auto& xclip : copiers) {
            xclip->kill();
            xclip->waitForFinished();
        }

        std::sort(latencies.begin(), latencies.end());
        state.counters["copies"] = static_cast<double>(latencies.size());
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["worst_ms"] = latencies.back();
        state.counters["after_quiet_worst_ms"] =
            *std::max_element(afterQuiet.begin(), afterQuiet.end());
        state.counters["burst_kept_of_10"] = static_cast<double>(kept);
        state.counters["idle_timer_wakeups_per_min"] = idleTimers;
        state.counters["idle_context_switches_per_min"] = static_cast<double>(idleSwitches);
    }
}

BENCHMARK(BM_CopyToCommittedRow)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace quillark

BENCHMARK_MAIN();
