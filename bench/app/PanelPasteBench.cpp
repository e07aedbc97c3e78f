// A paste as the user makes it, through the real executable: the time from
// the key or click that pastes to the clip's text arriving in a text field of
// this program's own. The panel opens with its hotkey over the field, the
// clip's word is typed, Return closes it and pastes; the library (opened by
// starting the executable a second time, as users ask for it) stays open and
// pastes the row double-clicked. Each row of the table has another program
// owning the clipboard at that moment, from a plain text owner to one that
// answers nothing. The key is sent 0.15 s after the clip is written, so the
// goal is 150 ms + 20 ms at p95. Needs an X11 session with a window manager:
//   scripts/with-x11 build/bench/app/panel_paste_bench
// $QUILLARK_BENCH_ROUNDS rounds per row (20 unless set); the application's
// log is kept at $QUILLARK_BENCH_LOG when that is set, and each round's
// moment of Return is printed on stderr to find its lines there.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XDesktop.h"
#include "common/BenchLoop.h"
#include "common/GrainyPicture.h"
#include "common/RunningApp.h"
#include "platform/linux/system/QSettingsUserDefaults.h"
#include "store/AppDatabase.h"
#include "support/TempDir.h"

namespace quillark {
namespace {

using bench::runUntil;
namespace fs = std::filesystem;

constexpr qint64 kArrivalLimitMs = 6'000;
constexpr const char* kWord = "sandpiper";
// Where the library's first row is, from its window's top left: below the
// toolbar, in the list beside the sidebar.
constexpr int kLibraryRowX = 310;
constexpr int kLibraryRowY = 64;
constexpr int kLibrarySearchX = 700;
constexpr int kLibrarySearchY = 20;

void runFor(qint64 ms) {
    QElapsedTimer timer;
    timer.start();
    runUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

// Runs a command to its end while this program keeps answering X requests.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    runUntil([&] { return process.state() == QProcess::NotRunning; }, 10'000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

bool databaseHolds(const fs::path& database, const std::string& word) {
    sqlite3* db = nullptr;
    bool found = false;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM clips WHERE text LIKE ?", -1, &statement,
                               nullptr) == SQLITE_OK) {
            const std::string pattern = "%" + word + "%";
            sqlite3_bind_text(statement, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
            found = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) > 0;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return found;
}

void writeFile(const fs::path& path, const QByteArray& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}

// What owns the clipboard when the user pastes: x11_raw_owner's arguments,
// with {text}, {small}, {wide} and {blob} standing for files of the session.
struct Owner {
    const char* name;
    QStringList arguments;
};

const std::vector<Owner>& owners() {
    static const std::vector<Owner> table = {
        {"plain_text", {"UTF8_STRING", "{text}"}},
        {"image_300ms",
         {"--delay", "image/png", "300", "image/png", "{small}", "UTF8_STRING", "{text}"}},
        {"image_2s",
         {"--delay", "image/png", "2000", "image/png", "{small}", "UTF8_STRING", "{text}"}},
        {"slow_format_before_text",
         {"--delay", "application/x-slow", "1500", "application/x-slow", "{blob}", "UTF8_STRING",
          "{text}"}},
        {"1s_per_request",
         {"--delay", "TARGETS", "1000", "--delay", "UTF8_STRING", "1000", "--delay",
          "text/plain;charset=utf-8", "1000", "UTF8_STRING", "{text}", "text/plain;charset=utf-8",
          "{text}"}},
        {"large_image_3000x1500", {"image/png", "{wide}", "UTF8_STRING", "{text}"}},
        {"hung_owner", {"--delay", "TARGETS", "600000", "UTF8_STRING", "{text}"}},
    };
    return table;
}

enum class Way { panel, library };

// The times of one paste, in ms from its key or click: the clip written to
// the clipboard, the target window activated, the paste keystroke reaching
// the field, and the text in it.
struct Arrival {
    std::optional<double> written;
    std::optional<double> activated;
    std::optional<double> keystroke;
    std::optional<double> text;
};

// Notes the first time of each step of a paste into the target.
class PasteWatch : public QObject {
  public:
    PasteWatch(const QElapsedTimer& since, Arrival& arrival) : since_(since), arrival_(arrival) {}

    void note(std::optional<double> Arrival::*step) {
        if (!(arrival_.*step) && since_.isValid()) {
            arrival_.*step = static_cast<double>(since_.nsecsElapsed()) / 1e6;
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            note(&Arrival::activated);
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_V && key->modifiers() == Qt::ControlModifier) {
                note(&Arrival::keystroke);
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    const QElapsedTimer& since_;
    Arrival& arrival_;
};

class Session {
  public:
    Session() : app_(argc_, argv_) {
        QSettingsUserDefaults defaults;
        defaults.set("onboarded", true);
        defaults.set("models.wanted", false);
        defaults.flush();
        const char* kept = std::getenv("QUILLARK_BENCH_LOG");
        log_ = kept != nullptr ? fs::path(kept) : root_.path() / "quillark.log";
        writeFile(root_.path() / "text", "another program's text");
        writeFile(root_.path() / "small",
                  bench::encodedPicture(bench::grainyPicture(64, 48), "PNG"));
        writeFile(root_.path() / "wide",
                  bench::encodedPicture(bench::grainyPicture(3000, 1500), "PNG"));
        writeFile(root_.path() / "blob", QByteArray(4096, 'x'));
        showTarget();
        app_running_ = std::make_unique<bench::RunningApp>(QUILLARK_EXECUTABLE, log_);
        database_ = AppDatabase::defaultDirectory() / AppDatabase::fileName;
        // The clip to paste, copied by this program once the application listens.
        ready_ = runUntil(
            [&] {
                QApplication::clipboard()->setText(QStringLiteral("the %1 clip").arg(kWord));
                return runUntil([&] { return databaseHolds(database_, kWord); }, 500);
            },
            60'000);
    }

    bool ready() const { return ready_; }

    // One paste with `owner` holding the clipboard.
    Arrival round(Way way, const Owner& owner) {
        QProcess process;
        process.start(OWNER, ownerArguments(owner));
        if (!runUntil([&] { return process.canReadLine(); }, 5'000)) {
            return {};
        }
        runFor(500);  // the user turns to the panel
        Arrival took;
        if (way == Way::panel ? openPanel() : pointAtLibraryRow()) {
            took = paste(way);
        } else {
            std::fprintf(stderr, "  the %s did not come to the front\n",
                         way == Way::panel ? "panel" : "library");
        }
        // The contents are put back 0.35 s after the key, while the owner still runs.
        runFor(took.text ? 800 : 3'000);
        process.kill();
        process.waitForFinished();
        return took;
    }

    bool showLibrary() {
        if (library_ != 0) {
            return true;
        }
        // A second start ends the first and shows the library.
        auto second = std::make_unique<bench::RunningApp>(QUILLARK_EXECUTABLE, log_);
        runUntil([&] { return app_running_->ended(); }, 15'000);
        app_running_ = std::move(second);
        runUntil(
            [&] {
                library_ =
                    run("xdotool", {"search", "--all", "--onlyvisible", "--pid",
                                    QString::number(app_running_->pid()), "--name", "^Quillark$"})
                        .section('\n', 0, 0)
                        .toULong();
                return library_ != 0;
            },
            15'000);
        if (library_ == 0) {
            return false;
        }
        // Only the clip to paste stays listed, whatever the owners add.
        activate(library_);
        desktop_.moveTo(library_, kLibrarySearchX, kLibrarySearchY);
        desktop_.click();
        run("xdotool", {"type", "--delay", "30", kWord});
        runFor(800);
        return true;
    }

  private:
    // Fresh folders for the application, before either program reads them.
    static bool useFolders(const fs::path& root) {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"}) {
            const auto folder = root / name;
            fs::create_directory(folder);
            fs::permissions(folder, fs::perms::owner_all);
            ::setenv(name, folder.c_str(), 1);
        }
        return true;
    }

    void showTarget() {
        target_.setWindowTitle(QStringLiteral("paste-target"));
        auto* layout = new QVBoxLayout(&target_);
        field_ = new QLineEdit(&target_);
        layout->addWidget(field_);
        target_.setGeometry(700, 620, 500, 60);
        QObject::connect(field_, &QLineEdit::textChanged, [this](const QString& text) {
            if (text.contains(QLatin1String(kWord))) {
                watch_.note(&Arrival::text);
            }
        });
        field_->installEventFilter(&watch_);
        target_.installEventFilter(&watch_);
        QObject::connect(QApplication::clipboard(), &QClipboard::changed,
                         [this](QClipboard::Mode mode) {
                             if (mode == QClipboard::Clipboard) {
                                 watch_.note(&Arrival::written);
                             }
                         });
        target_.show();
        runUntil([&] { return target_.windowHandle() && target_.windowHandle()->isExposed(); });
    }

    void activate(unsigned long window) {
        run("xdotool", {"windowactivate", "--sync", QString::number(window)});
        runFor(300);
    }

    bool openPanel() {
        activate(target_.winId());
        run("xdotool", {"key", "--clearmodifiers", "ctrl+alt+v"});
        if (!runUntil([&] { return desktop_.activePid() == app_running_->pid(); }, 3'000)) {
            return false;
        }
        run("xdotool", {"type", "--delay", "30", kWord});
        runFor(700);  // the user reads the result before Return
        return true;
    }

    bool pointAtLibraryRow() {
        activate(target_.winId());
        activate(library_);
        desktop_.moveTo(library_, kLibraryRowX, kLibraryRowY);
        runFor(300);
        return desktop_.activePid() == app_running_->pid();
    }

    Arrival paste(Way way) {
        field_->clear();
        arrived_ = {};
        sinceKey_.invalidate();  // nothing before the key counts
        std::fprintf(stderr, "  paste at %s\n",
                     qPrintable(QDateTime::currentDateTime().toString("HH:mm:ss.zzz")));
        if (way == Way::panel) {
            sinceKey_.start();
            desktop_.pressReturn();
        } else {
            desktop_.click();
            runFor(60);
            sinceKey_.start();
            desktop_.click();
        }
        runUntil([&] { return arrived_.text.has_value(); }, kArrivalLimitMs);
        return arrived_;
    }

    QStringList ownerArguments(const Owner& owner) const {
        QStringList arguments;
        for (QString argument : owner.arguments) {
            if (argument.startsWith('{')) {
                argument = QString::fromStdString(
                    (root_.path() / argument.mid(1, argument.size() - 2).toStdString()).string());
            }
            arguments << argument;
        }
        return arguments;
    }

    test::TempDir root_;
    bool folders_ = useFolders(root_.path());
    int argc_ = 1;
    char name_[24] = "panel_paste_bench";
    char* argv_[2] = {name_, nullptr};
    QApplication app_;
    fs::path log_;
    fs::path database_;
    QWidget target_;
    QLineEdit* field_ = nullptr;
    bench::XDesktop desktop_;
    std::unique_ptr<bench::RunningApp> app_running_;
    unsigned long library_ = 0;
    bool ready_ = false;
    QElapsedTimer sinceKey_;
    Arrival arrived_;
    PasteWatch watch_{sinceKey_, arrived_};
};

void BM_PasteArrives(benchmark::State& state, Session* session, Way way, const Owner& owner) {
    if (session == nullptr) {
        state.SkipWithError("needs an X11 session (scripts/with-x11)");
        return;
    }
    if (!session->ready() || (way == Way::library && !session->showLibrary())) {
        state.SkipWithError("the application did not start");
        return;
    }
    std::vector<double> took;
    std::vector<double> written, activated, keystroke, read;
    int missed = 0;
    const auto add = [](std::vector<double>& to, std::optional<double> from, double minus = 0) {
        if (from) {
            to.push_back(*from - minus);
        }
    };
    for (auto _ : state) {
        const Arrival a = session->round(way, owner);
        std::fprintf(stderr, "  %s %s: written %.1f, activated %.1f, keystroke %.1f, text %.1f\n",
                     way == Way::panel ? "panel" : "library", owner.name, a.written.value_or(-1),
                     a.activated.value_or(-1), a.keystroke.value_or(-1), a.text.value_or(-1));
        add(took, a.text);
        missed += a.text ? 0 : 1;
        add(written, a.written);
        add(activated, a.activated);
        add(keystroke, a.keystroke);
        if (a.keystroke) {
            add(read, a.text, *a.keystroke);
        }
        state.SetIterationTime(a.text.value_or(kArrivalLimitMs) / 1e3);
    }
    state.counters["p50_ms"] = percentile(took, 0.5);
    state.counters["p95_ms"] = percentile(took, 0.95);
    state.counters["missed"] = missed;
    // Where the time goes: the clip written, the target activated, the
    // keystroke at the target, then the target's read of the clip.
    state.counters["written_p95_ms"] = percentile(written, 0.95);
    state.counters["activated_p95_ms"] = percentile(activated, 0.95);
    state.counters["key_p95_ms"] = percentile(keystroke, 0.95);
    state.counters["read_p95_ms"] = percentile(read, 0.95);
}

}  // namespace
}  // namespace quillark

int main(int argc, char** argv) {
    using namespace quillark;
    const char* rounds = std::getenv("QUILLARK_BENCH_ROUNDS");
    const int iterations = rounds != nullptr ? std::max(1, std::atoi(rounds)) : 20;
    // Ended before main returns: the application and the windows go while Qt still runs.
    std::optional<Session> session;
    if (std::getenv("DISPLAY") != nullptr) {
        session.emplace();
    }
    for (const Way way : {Way::panel, Way::library}) {
        for (const Owner& owner : owners()) {
            const std::string name =
                std::string(way == Way::panel ? "panel/" : "library/") + owner.name;
            benchmark::RegisterBenchmark(name.c_str(), BM_PasteArrives,
                                         session ? &*session : nullptr, way, owner)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(iterations);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
