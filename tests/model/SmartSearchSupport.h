/*
 * Test helpers for the Smart search tests: a gtest printer for ModelState, a log of every state
 * the model announces, a listing of a folder's entry names and the shared wait bound. gtest finds
 * PrintTo by argument-dependent lookup, so a failed ModelState comparison shows the case with its
 * fraction or message. A StateLog only records signals sent after it connects, so it must be built
 * before the calls whose states it should see.
 */
#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "model/AppModel.h"
#include "model/ModelState.h"
#include "search/SearchTestSupport.h"

namespace quillark {

inline void PrintTo(const ModelState& state, std::ostream* out) {
    switch (state.kind()) {
        case ModelState::Case::downloading:
            *out << "downloading(" << state.fraction() << ")";
            break;
        case ModelState::Case::failed:
            *out << "failed(" << state.message() << ")";
            break;
        case ModelState::Case::notDownloaded:
            *out << "notDownloaded";
            break;
        case ModelState::Case::loading:
            *out << "loading";
            break;
        case ModelState::Case::ready:
            *out << "ready";
            break;
    }
}

namespace test {

// Every value `modelState` took, in order, as its change signal told them.
class StateLog {
  public:
    explicit StateLog(AppModel& model) {
        // The state is read again on each signal, so a signal sent twice for the same value is
        // logged twice and the tests can check there are no repeats.
        QObject::connect(&model, &AppModel::modelStateChanged,
                         [this, &model] { states.push_back(model.modelState()); });
    }
    bool sawFailure() const {
        for (const auto& state : states) {
            if (state.is(ModelState::Case::failed)) {
                return true;
            }
        }
        return false;
    }
    std::vector<ModelState> states;
};

inline std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // Errors end the loop without throwing, so a missing folder gives an empty set, which the
    // tests read as "no folder yet" or "emptied".
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

// The bound test::runUntil gets for running the GUI thread's jobs before a wait counts as failed.
inline constexpr std::chrono::seconds kPatience{60};

}  // namespace test
}  // namespace quillark
