// What putting the clipboard back after a paste costs the GUI thread and
// memory, and what serving it afterwards costs:
//   paste_over_3x45_MB   another program offers three 45 MB formats; a paste
//                        takes the snapshot, writes the clip and puts the
//                        snapshot back 150 ms later, as the application does.
//                        The longest gap of a 2 ms timer on the GUI thread
//                        from Return until the restore has settled and the
//                        owner is gone, the most processor time the thread
//                        spent in one such gap (its longest step of work,
//                        without what a loaded machine adds), and the
//                        resident memory before the paste and after it
//                        (held: after - before, against the snapshot's
//                        size). The owner offers 135 MB; the snapshot keeps
//                        what fits its 120 MB budget. Then the same for the
//                        next copy of another program, which drops what was
//                        put back.
//   paste_over_latin1_text  the same for an owner offering 45 MB of Latin-1
//                        text as STRING alone (Qt is given it as UTF-8), and
//   paste_over_4000_formats  for one offering 4,000 small formats: the
//                        longest gap and step from Return until the restore
//                        has settled.
//   requests_for_written_text  a 200 KB text copied from the library (the
//                        pasteboard's own write); a client sends 5,000
//                        requests for text/plain over 64 windows at once.
//                        The longest gap and step on the GUI thread.
//   requests_for_field_text, requests_for_preview_text  the same for a
//                        200 KB text copied with Ctrl+C from a text field
//                        of ours, and from a clip's preview text (both
//                        held by Qt, not written by the pasteboard).
//   requests_for_restored_20_MB  a 20 MB format put back after a paste; a
//                        client sends 10,000 requests for it over 64 windows
//                        without taking what it is sent; then three
//                        requestors read it whole at once. The longest gap
//                        and step on the GUI thread for each.
// Needs an X session: run it with scripts/with-x11.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TimerGap.h"
#include "common/BenchLoop.h"
#include "platform/linux/clipboard/QtPasteboard.h"
#include "ui/common/SelectableTextView.h"

namespace quillark {
namespace {

using bench::displaySession;
using bench::residentMegabytes;
using bench::runUntil;

void runFor(qint64 ms) {
    QElapsedTimer timer;
    timer.start();
    runUntil([&] { return timer.elapsed() >= ms; });
}

class Session {
  public:
    static Session* get() { return displaySession<Session>(); }

    Session() : app_(argc_, argv_), pasteboard_(QGuiApplication::clipboard()) {
        std::mt19937 random(5);
        for (const char* name : {"a", "b", "c"}) {
            write(name, 45'000'000, random);
        }
        write("large", 20 * 1024 * 1024, random);
        std::ofstream(dir_.filePath("latin1").toStdString(), std::ios::binary)
            << std::string(45'000'000, '\xE9');
        std::ofstream(dir_.filePath("small").toStdString(), std::ios::binary) << "small";
    }

    QtPasteboard& pasteboard() { return pasteboard_; }
    QString file(const QString& name) const { return dir_.filePath(name); }
    bench::TimerGap& gap() { return gap_; }

  private:
    void write(const QString& name, std::size_t size, std::mt19937& random) {
        std::string bytes(size, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        std::ofstream(dir_.filePath(name).toStdString(), std::ios::binary) << bytes;
    }

    int argc_ = 1;
    char name_[16] = "restore_bench";
    char* argv_[2] = {name_, nullptr};
    QApplication app_;
    QtPasteboard pasteboard_;
    QTemporaryDir dir_;
    bench::TimerGap gap_;
};

std::size_t sizeOf(const PasteboardSnapshot& snapshot) {
    std::size_t size = 0;
    for (const auto& item : snapshot) {
        for (const auto& entry : item.entries) {
            size += entry.bytes.size();
        }
    }
    return size;
}

// Takes the clipboard's snapshot, writes a clip in its place and puts the
// snapshot back 150 ms later; true once it is back. The snapshot's size.
bool paste(QtPasteboard& pasteboard, std::size_t& snapshotBytes) {
    bool restored = false;
    pasteboard.snapshot([&](PasteboardSnapshot saved) {
        snapshotBytes = sizeOf(saved);
        pasteboard.write({PasteboardItem{{{std::string(PasteboardType::string), "clip"}}}});
        auto held = std::make_shared<PasteboardSnapshot>(std::move(saved));
        QTimer::singleShot(150, [&pasteboard, &restored, held] {
            pasteboard.restore(*held);
            restored = true;
        });
    });
    return runUntil([&] { return restored; }, 120'000);
}

// Starts `owner` on `arguments` and, once the pasteboard has read its copy
// and half a second passed, pastes over it, the gaps measured from the
// paste on; `settled` runs right before it. False when either the read or
// the snapshot does not come in time (the state says which).
bool copyAndPaste(benchmark::State& state, Session& session, QProcess& owner,
                  const QString& program, const QStringList& arguments, std::size_t& snapshotBytes,
                  const std::function<void()>& settled = {}) {
    QtPasteboard& pasteboard = session.pasteboard();
    const auto changes = pasteboard.changeCount();
    owner.start(program, arguments);
    if (!runUntil([&] { return pasteboard.changeCount() > changes; }, 60'000)) {
        state.SkipWithError("the copy was not read in time");
        return false;
    }
    runFor(500);
    if (settled) {
        settled();
    }
    session.gap().longestSince();
    session.gap().longestWorkSince();
    if (!paste(pasteboard, snapshotBytes)) {
        state.SkipWithError("the snapshot never came");
        return false;
    }
    return true;
}

void BM_PasteOver3x45MB(benchmark::State& state) {
    Session* session = Session::get();
    if (session == nullptr) {
        state.SkipWithError("no X session (run under scripts/with-x11)");
        return;
    }
    QtPasteboard& pasteboard = session->pasteboard();
    double longest = 0;
    double longestStep = 0;
    double dropped = 0;
    double droppedStep = 0;
    double afterNext = 0;
    double before = 0;
    double after = 0;
    std::size_t snapshotBytes = 0;
    for (auto _ : state) {
        QProcess owner;
        if (!copyAndPaste(
                state, *session, owner, X11_HELPER,
                {"own", "application/x-bench-a", session->file("a"), "application/x-bench-b",
                 session->file("b"), "application/x-bench-c", session->file("c")},
                snapshotBytes, [&] { before = residentMegabytes(); })) {
            return;
        }
        runFor(1000);
        owner.kill();
        owner.waitForFinished();
        runFor(500);
        longest = std::max(longest, session->gap().longestSince());
        longestStep = std::max(longestStep, session->gap().longestWorkSince());
        after = residentMegabytes();

        // Another copy: what was put back is dropped.
        const auto restored = pasteboard.changeCount();
        QProcess next;
        next.start("xclip", {"-quiet", "-selection", "clipboard", "-i"});
        next.write("the next copy");
        next.closeWriteChannel();
        runUntil([&] { return pasteboard.changeCount() > restored; }, 30'000);
        runFor(500);
        next.kill();
        next.waitForFinished();
        dropped = std::max(dropped, session->gap().longestSince());
        droppedStep = std::max(droppedStep, session->gap().longestWorkSince());
        afterNext = residentMegabytes();
    }
    state.counters["longest_gui_gap_ms"] = longest;
    state.counters["longest_gui_step_cpu_ms"] = longestStep;
    state.counters["next_copy_longest_gui_gap_ms"] = dropped;
    state.counters["next_copy_longest_gui_step_cpu_ms"] = droppedStep;
    state.counters["rss_after_next_copy_mb"] = afterNext;
    state.counters["rss_before_mb"] = before;
    state.counters["rss_after_mb"] = after;
    state.counters["held_mb"] = after - before;
    state.counters["snapshot_mb"] = static_cast<double>(snapshotBytes) / (1024.0 * 1024.0);
    state.counters["rss_peak_mb"] = bench::peakResidentMegabytes();
}

// The longest gap and step of the GUI thread from Return until the
// snapshot taken of what `owner` offers is back on the clipboard and settled.
void measurePaste(benchmark::State& state, const QString& program, const QStringList& arguments) {
    Session* session = Session::get();
    if (session == nullptr) {
        state.SkipWithError("no X session (run under scripts/with-x11)");
        return;
    }
    double longest = 0;
    double longestStep = 0;
    std::size_t snapshotBytes = 0;
    for (auto _ : state) {
        QProcess owner;
        if (!copyAndPaste(state, *session, owner, program, arguments, snapshotBytes)) {
            return;
        }
        runFor(500);
        longest = std::max(longest, session->gap().longestSince());
        longestStep = std::max(longestStep, session->gap().longestWorkSince());
        owner.kill();
        owner.waitForFinished();
        runFor(300);
    }
    state.counters["longest_gui_gap_ms"] = longest;
    state.counters["longest_gui_step_cpu_ms"] = longestStep;
    state.counters["snapshot_mb"] = static_cast<double>(snapshotBytes) / (1024.0 * 1024.0);
}

void BM_PasteOverLatin1Text(benchmark::State& state) {
    Session* session = Session::get();
    measurePaste(state, "xclip",
                 {"-quiet", "-selection", "clipboard", "-t", "STRING", "-i",
                  session == nullptr ? QString() : session->file("latin1")});
}

#ifdef RAW_OWNER
void BM_PasteOver4000Formats(benchmark::State& state) {
    Session* session = Session::get();
    QStringList arguments;
    for (int i = 0; i < 4000 && session != nullptr; ++i) {
        arguments << "application/x-bench-" + QString::number(i) << session->file("small");
    }
    measurePaste(state, RAW_OWNER, arguments);
}
#endif

// Sends `count` requests for `target` of the clipboard, spread over
// `windows` windows, all before the first answer, and counts the answers
// that came within a minute: given and refused.
struct Flood {
    int given = 0;
    int refused = 0;
};
Flood flood(const std::string& target, int count, int windows) {
    Flood answers;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return answers;
    }
    const auto intern = [c](const std::string& name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr);
        const xcb_atom_t atom = reply == nullptr ? XCB_NONE : reply->atom;
        std::free(reply);
        return atom;
    };
    const xcb_atom_t clipboard = intern("CLIPBOARD");
    const xcb_atom_t wanted = intern(target);
    const xcb_atom_t property = intern("RESTORE_BENCH");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::vector<xcb_window_t> requestors(static_cast<std::size_t>(windows));
    for (auto& window : requestors) {
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    for (int i = 0; i < count; ++i) {
        xcb_convert_selection(c, requestors[static_cast<std::size_t>(i % windows)], clipboard,
                              wanted, property, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
    QElapsedTimer timer;
    timer.start();
    while (answers.given + answers.refused < count && timer.elapsed() < 60'000) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (event == nullptr) {
            if (xcb_connection_has_error(c) != 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if ((event->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            ++(notify->property == XCB_NONE ? answers.refused : answers.given);
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return answers;
}

void BM_RequestsForRestored20MB(benchmark::State& state) {
    Session* session = Session::get();
    if (session == nullptr) {
        state.SkipWithError("no X session (run under scripts/with-x11)");
        return;
    }
    QtPasteboard& pasteboard = session->pasteboard();
    const std::string type = "application/x-bench-large";
    double floodGap = 0;
    double floodStep = 0;
    double readGap = 0;
    double readStep = 0;
    Flood answers;
    qint64 floodMs = 0;
    qint64 readMs = 0;
    int readWhole = 0;
    for (auto _ : state) {
        const auto changes = pasteboard.changeCount();
        QProcess owner;
        owner.start("xclip", {"-quiet", "-selection", "clipboard", "-t",
                              QString::fromStdString(type), "-i", session->file("large")});
        std::size_t snapshotBytes = 0;
        if (!runUntil([&] { return pasteboard.changeCount() > changes; }, 60'000) ||
            !paste(pasteboard, snapshotBytes)) {
            state.SkipWithError("the copy was not read or put back in time");
            return;
        }
        owner.kill();
        owner.waitForFinished();
        runFor(300);

        session->gap().longestSince();
        session->gap().longestWorkSince();
        QElapsedTimer timer;
        timer.start();
        std::atomic<bool> done = false;
        std::thread client([&] {
            answers = flood(type, 10'000, 64);
            done = true;
        });
        runUntil([&] { return done.load(); }, 120'000);
        client.join();
        floodMs = timer.elapsed();
        floodGap = std::max(floodGap, session->gap().longestSince());
        floodStep = std::max(floodStep, session->gap().longestWorkSince());

        timer.restart();
        std::vector<std::unique_ptr<QProcess>> readers;
        for (int i = 0; i < 3; ++i) {
            readers.push_back(std::make_unique<QProcess>());
            readers.back()->start(TARGET_READER, {QString::fromStdString(type), "/dev/null"});
        }
        runUntil(
            [&] {
                return std::all_of(readers.begin(), readers.end(), [](const auto& reader) {
                    return reader->state() == QProcess::NotRunning;
                });
            },
            120'000);
        readMs = timer.elapsed();
        readGap = std::max(readGap, session->gap().longestSince());
        readStep = std::max(readStep, session->gap().longestWorkSince());
        readWhole = 0;
        for (const auto& reader : readers) {
            const QByteArray said = reader->readAllStandardOutput();
            readWhole += said.contains("bytes=" + QByteArray::number(qint64(20 * 1024 * 1024)));
        }
    }
    state.counters["flood_longest_gui_gap_ms"] = floodGap;
    state.counters["flood_longest_gui_step_cpu_ms"] = floodStep;
    state.counters["flood_ms"] = static_cast<double>(floodMs);
    state.counters["flood_given"] = answers.given;
    state.counters["flood_refused"] = answers.refused;
    state.counters["read_longest_gui_gap_ms"] = readGap;
    state.counters["read_longest_gui_step_cpu_ms"] = readStep;
    state.counters["read_3_ms"] = static_cast<double>(readMs);
    state.counters["read_whole"] = readWhole;
    state.counters["rss_peak_mb"] = bench::peakResidentMegabytes();
}

// The longest gap and step of the GUI thread while a client floods the
// clipboard with 5,000 requests for a 200 KB text that `copy` put there.
void measureTextFlood(benchmark::State& state, const std::function<void()>& copy) {
    Session* session = Session::get();
    if (session == nullptr) {
        state.SkipWithError("no X session (run under scripts/with-x11)");
        return;
    }
    copy();
    runFor(300);
    double gap = 0;
    double step = 0;
    Flood answers;
    for (auto _ : state) {
        session->gap().longestSince();
        session->gap().longestWorkSince();
        std::atomic<bool> done = false;
        std::thread client([&] {
            answers = flood("text/plain", 5'000, 64);
            done = true;
        });
        runUntil([&] { return done.load(); }, 120'000);
        client.join();
        gap = std::max(gap, session->gap().longestSince());
        step = std::max(step, session->gap().longestWorkSince());
    }
    state.counters["longest_gui_gap_ms"] = gap;
    state.counters["longest_gui_step_cpu_ms"] = step;
    state.counters["given"] = answers.given;
    state.counters["refused"] = answers.refused;
}

void BM_RequestsForWrittenText(benchmark::State& state) {
    measureTextFlood(state, [] {
        if (Session* session = Session::get()) {
            session->pasteboard().write({PasteboardItem{
                {{std::string(PasteboardType::string), std::string(200'000, 'w')}}}});
        }
    });
}

void BM_RequestsForFieldText(benchmark::State& state) {
    QLineEdit field;
    measureTextFlood(state, [&] {
        field.setMaxLength(200'000);
        field.setText(QString(200'000, QLatin1Char('f')));
        field.selectAll();
        field.copy();
    });
}

void BM_RequestsForPreviewText(benchmark::State& state) {
    const std::string text(200'000, 'p');
    ui::SelectableTextView preview(text);
    measureTextFlood(state, [&] {
        // Its text goes into the view once it is shown and knows its width.
        preview.resize(480, 320);
        preview.show();
        runUntil([&] { return preview.isComplete(); }, 10'000);
        preview.selectAll();
        preview.copy();
    });
}

BENCHMARK(BM_RequestsForWrittenText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RequestsForFieldText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RequestsForPreviewText)->Unit(benchmark::kMillisecond)->Iterations(3);
#if defined(X11_HELPER) && defined(TARGET_READER)
BENCHMARK(BM_PasteOver3x45MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RequestsForRestored20MB)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif
BENCHMARK(BM_PasteOverLatin1Text)->Unit(benchmark::kMillisecond)->Iterations(3);
#ifdef RAW_OWNER
BENCHMARK(BM_PasteOver4000Formats)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

}  // namespace
}  // namespace quillark

BENCHMARK_MAIN();
