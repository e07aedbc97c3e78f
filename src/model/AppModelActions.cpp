// What the user does with stored clips: copy back, paste, pin, delete,
// restore, clear, prune. Writes run on the database's writer; their endings
// come back to the GUI thread.
#include <algorithm>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "model/AppModel.h"
#include "model/ErrorText.h"
#include "store/RestorableClips.h"

namespace quillark {
namespace {

std::vector<std::int64_t> asList(const std::set<std::int64_t>& ids) {
    return {ids.begin(), ids.end()};
}

// Whether the paste keys are known not to have gone out; a sender that threw
// or never answered counts as sent, so the user's contents come back as before.
bool wasRefused(const std::shared_future<bool>& posted) {
    if (posted.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return false;
    }
    try {
        return !posted.get();
    } catch (...) {
        return false;
    }
}

bool holdsAnything(const PasteboardSnapshot& snapshot) {
    return std::any_of(snapshot.begin(), snapshot.end(),
                       [](const PasteboardItem& item) { return !item.entries.empty(); });
}

void finish(const std::function<void()>& done) {
    if (done) {
        done();
    }
}

}  // namespace

std::function<void(std::exception_ptr)> AppModel::logFailure(std::string format,
                                                             std::function<void()> done) {
    QPointer<AppModel> self(this);
    return [self, format = std::move(format), done = std::move(done)](std::exception_ptr error) {
        if (self) {
            self->loggers_.app.error(format, {errorText(error)});
        }
        finish(done);
    };
}

void AppModel::copyClips(const std::vector<Clip>& clips) {
    if (!imageStore_ || clips.empty()) {
        return;
    }
    if (clips.size() == 1) {
        writer_.write(clips.front(), *imageStore_);
    } else {
        // Several clips travel as one plain text: each link or text on its own line.
        std::string joined;
        bool first = true;
        for (const Clip& clip : clips) {
            const auto& part = clip.url ? clip.url : clip.text;
            if (!part) {
                continue;
            }
            if (!first) {
                joined += '\n';
            }
            joined += *part;
            first = false;
        }
        writeOwnString(joined);
    }
    for (const Clip& clip : clips) {
        if (database_ && clip.id) {
            markUsed(*clip.id);
        }
    }
}

void AppModel::writeOwnString(const std::string& text) {
    Pasteboard& pasteboard = writer_.pasteboard();
    const auto count =
        pasteboard.write({PasteboardItem{{{std::string(PasteboardType::string), text}}}});
    writer_.recordOwnChange(count);
}

// Fire and forget: an error is dropped.
void AppModel::markUsed(std::int64_t id) {
    const Date now = services_.clock.now();
    database_->writer().asyncWrite(
        [id, now](Connection& db) { AppDatabase::markUsed(db, id, now); }, services_.main, [] {},
        [](std::exception_ptr) {});
}

void AppModel::snapshotPasteboard(std::function<void(PasteboardSnapshot)> done) {
    QPointer<AppModel> self(this);
    writer_.snapshot([self, done = std::move(done)](PasteboardSnapshot saved) {
        if (self) {
            done(std::move(saved));
        }
    });
}

void AppModel::pasteWindowShown(bool shown) {
    const bool wasReading = pasteWindowsShown_ > 0;
    pasteWindowsShown_ = std::max(0, pasteWindowsShown_ + (shown ? 1 : -1));
    if ((pasteWindowsShown_ > 0) != wasReading) {
        writer_.pasteboard().readAhead(!wasReading);
    }
}

// One paste on its way, and what is put back after it.
struct AppModel::PasteRun {
    PasteboardSnapshot saved;
    std::int64_t expectedChangeCount = 0;
    // A target that pastes the text selection gets it written over: what it
    // held is read from the start of the paste, and the keystroke waits for it.
    bool readsTextSelection = false;
    std::optional<TextSelectionSnapshot> textSelection;
    bool keystrokeDue = false;
    std::optional<RunningApplication> target;
};

void AppModel::pasteAndRestore(PasteboardSnapshot saved, std::int64_t expectedChangeCount,
                               std::optional<RunningApplication> target) {
    QPointer<AppModel> self(this);
    auto run = std::make_shared<PasteRun>();
    run->saved = std::move(saved);
    run->expectedChangeCount = expectedChangeCount;
    run->target = std::move(target);
    if (PasteboardWriter::pasteKeysFor(run->target) == PasteKeys::shiftInsert) {
        run->readsTextSelection = true;
        writer_.pasteboard().snapshotTextSelection([self, run](TextSelectionSnapshot held) {
            run->textSelection = std::move(held);
            if (self && run->keystrokeDue) {
                self->sendPaste(run);
            }
        });
    }
    services_.main.postAfter(pasteKeystrokeDelay, [self, run] {
        if (!self) {
            return;
        }
        run->keystrokeDue = true;
        if (!run->readsTextSelection || run->textSelection) {
            self->sendPaste(run);
        }
    });
}

bool AppModel::userStayedFor(const RunningApplication& target) {
    const auto front = services_.workspace.frontmostApplication();
    // A window nothing can be told of (no process, no identity), such as a
    // window manager's own that holds the focus a moment after a window of
    // ours closes, is no sign that the user went to another program.
    const bool known = front && (front->processID || front->bundleID);
    if (!known || front->processID == services_.processID || *front == target) {
        return true;
    }
    loggers_.app.info("Paste keystroke not sent: %{public}s",
                      {"the user went to another window before the clipboard was read; the clip "
                       "is on the clipboard to paste by hand"});
    return false;
}

// X11 posts the keystroke only once the user has let go of the modifiers, so
// the wait before the restore starts when the keystroke has really gone out:
// the target must read the pasted clip, not the restored contents. Once
// another program has taken the clipboard, its copy is neither pasted nor
// replaced by the restore. The keys go to the window the user pasted into or
// nowhere: when another program is in front or the window does not get the
// focus back in time, they are not sent, and the clip stays on the clipboard
// instead of the restored contents.
void AppModel::sendPaste(const std::shared_ptr<PasteRun>& run) {
    if (!writer_.stillHolds(run->expectedChangeCount)) {
        loggers_.app.info("Paste keystroke not sent: %{public}s",
                          {"the clipboard changed before it went out"});
        return;
    }
    if (!writer_.canPasteInto(run->target)) {
        loggers_.app.info("Paste keystroke not sent: %{public}s",
                          {"the terminal can't take a clip without text; it is on the clipboard "
                           "to paste elsewhere"});
        return;
    }
    std::shared_future<bool> posted =
        writer_.sendPasteKeystroke(services_.keySender, run->target, services_.processID).share();
    QPointer<AppModel> self(this);
    auto restoreLater = [self, run, posted] {
        if (self) {
            self->services_.main.postAfter(pasteRestoreDelay, [self, run, posted] {
                if (self) {
                    self->restoreAfterPaste(*run, !wasRefused(posted));
                }
            });
        }
    };
    if (posted.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        restoreLater();
        return;
    }
    background_->run(
        [posted](std::stop_token stop) {
            while (posted.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
                if (stop.stop_requested()) {
                    return;
                }
            }
        },
        restoreLater, [restoreLater](std::exception_ptr) { restoreLater(); });
}

void AppModel::restoreAfterPaste(const PasteRun& run, bool keystrokeSent) {
    if (run.textSelection) {
        writer_.pasteboard().restoreTextSelection(*run.textSelection);
    }
    if (!keystrokeSent) {
        if (writer_.stillHolds(run.expectedChangeCount)) {
            loggers_.app.info("Paste keystroke not sent: %{public}s",
                              {"the clip stays on the clipboard to paste by hand"});
        }
        return;
    }
    restoreIfUnchanged(run.saved, run.expectedChangeCount);
}

void AppModel::restoreIfUnchanged(const PasteboardSnapshot& saved,
                                  std::int64_t expectedChangeCount) {
    // A copy whose contents are still being read counts as a change: the
    // user's newest copy wins over the old contents.
    if (!writer_.stillHolds(expectedChangeCount)) {
        return;
    }
    // Nothing saved means nothing could be read in time (or there was
    // nothing): putting that back would wipe what the user had copied, so
    // the pasted clip stays.
    if (!holdsAnything(saved)) {
        loggers_.app.info(
            "Nothing of the clipboard was saved before the paste: the pasted clip stays on it");
        return;
    }
    writer_.restore(saved);
}

void AppModel::setPinned(AppDatabase& database, bool pinned, const std::set<std::int64_t>& ids,
                         std::function<void()> done) {
    database.writer().asyncWrite(
        [list = asList(ids), pinned](Connection& db) { AppDatabase::setPinned(db, list, pinned); },
        services_.main, [done] { finish(done); }, logFailure("Could not pin clips: %s", done));
}

void AppModel::deleteClips(const std::set<std::int64_t>& ids, bool keepImageFiles,
                           std::function<void(std::vector<Clip>)> done) {
    if (!database_ || !imageStore_) {
        if (done) {
            done({});
        }
        return;
    }
    QPointer<AppModel> self(this);
    std::shared_ptr<HeldImageFiles> held = keepImageFiles ? heldImages_ : nullptr;
    database_->writer().asyncWrite(
        [list = asList(ids), held](Connection& db) {
            auto deleted = AppDatabase::deleteClips(db, list);
            if (held) {
                held->hold(deleted);
            }
            return deleted;
        },
        services_.main,
        [self, keepImageFiles, done](std::vector<Clip> deleted) {
            if (self && !keepImageFiles) {
                self->deleteFilesLater(deleted);
            }
            if (done) {
                done(std::move(deleted));
            }
        },
        [self, done](std::exception_ptr error) {
            if (self) {
                self->loggers_.app.error("Could not delete clips: %s", {errorText(error)});
            }
            if (done) {
                done({});
            }
        });
}

void AppModel::restoreClips(std::vector<Clip> clips, std::function<void()> done) {
    if (!database_ || !imageStore_) {
        finish(done);
        return;
    }
    QPointer<AppModel> self(this);
    database_->writer().asyncWrite(
        [clips = std::move(clips), store = *imageStore_](Connection& db) {
            RestorableClips restorable = RestorableClips::of(clips, store);
            AppDatabase::restoreClips(db, restorable.clips);
            return restorable;
        },
        services_.main,
        [self, done](const RestorableClips& restored) {
            if (self) {
                self->logFilesGone(restored);
            }
            finish(done);
        },
        logFailure("Could not restore clips: %s", done));
}

void AppModel::logFilesGone(const RestorableClips& restored) {
    if (restored.imagesGone > 0) {
        loggers_.app.error("Could not restore %ld deleted image clips: their image files are gone",
                           {restored.imagesGone});
    }
    if (restored.picturesGone > 0) {
        loggers_.app.info("Restored %ld deleted clips without their pictures: the files are gone",
                          {restored.picturesGone});
    }
    if (restored.thumbnailsGone > 0) {
        loggers_.app.info("Restored %ld deleted clips without their thumbnails: the files are gone",
                          {restored.thumbnailsGone});
    }
}

void AppModel::clearHistory(std::function<void()> done) {
    if (!database_ || !imageStore_) {
        finish(done);
        return;
    }
    QPointer<AppModel> self(this);
    database_->writer().asyncWrite([](Connection& db) { return AppDatabase::deleteUnpinned(db); },
                                   services_.main,
                                   [self, done](std::vector<Clip> deleted) {
                                       if (self) {
                                           self->deleteFilesLater(std::move(deleted));
                                       }
                                       finish(done);
                                   },
                                   logFailure("Could not clear history: %s", done));
}

void AppModel::applyRetention(std::function<void()> done) {
    if (!database_ || !imageStore_) {
        finish(done);
        return;
    }
    QPointer<AppModel> self(this);
    const Retention retention = settings_->retention();
    database_->writer().asyncWrite(
        [retention](Connection& db) { return AppDatabase::applyRetention(db, retention); },
        services_.main,
        [self, done](std::vector<Clip> removed) {
            if (self && !removed.empty()) {
                self->loggers_.app.info("Retention removed %ld clips",
                                        {static_cast<std::int64_t>(removed.size())});
                self->deleteFilesLater(std::move(removed));
            }
            finish(done);
        },
        logFailure("Retention failed: %s", done));
}

// A cleared history or a retention pass can name thousands of files, a few
// system calls each: that is no work for the GUI thread. Files a quit leaves
// behind belong to no clip any more, and the next start's sweep takes them.
void AppModel::deleteFilesLater(std::vector<Clip> clips) {
    std::erase_if(clips, [](const Clip& clip) { return !clip.imagePath && !clip.thumbPath; });
    if (clips.empty() || !imageStore_) {
        return;
    }
    background_->run([store = *imageStore_, clips = std::move(clips)](
                         std::stop_token stop) { store.deleteFiles(clips, stop); },
                     [] {}, [](std::exception_ptr) {});
}

}  // namespace quillark
