/*
 * Picks the application credited with a copy: the owner's application when it has a bundle ID or
 * name, otherwise the frontmost one, but only when nothing is known of the owner or that window
 * belongs to it.
 */
#include "capture/CopyMaker.h"

namespace quillark {
namespace {

bool isNamed(const std::optional<RunningApplication>& app) {
    return app && (app->bundleID || app->name);
}

bool isOwners(const ProgramTraits& owner, const RunningApplication& app) {
    // An absent client or process ID never matches, so two unknowns are not taken for the same
    // program.
    return (owner.client && app.client == owner.client) ||
           (owner.processID && app.processID == owner.processID);
}

}  // namespace

std::optional<RunningApplication> copyMaker(const std::optional<ProgramTraits>& owner,
                                            const std::optional<RunningApplication>& ownerApp,
                                            const std::optional<RunningApplication>& frontmost) {
    if (isNamed(ownerApp)) {
        return ownerApp;
    }
    if (!frontmost) {
        return std::nullopt;
    }
    // An all-default owner counts as unknown.
    if (!owner || *owner == ProgramTraits{} || isOwners(*owner, *frontmost)) {
        return frontmost;
    }
    return std::nullopt;
}

}  // namespace quillark
