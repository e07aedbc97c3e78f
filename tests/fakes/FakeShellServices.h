/*
 * Fakes for single-instance control, activation policy, the updater and the confirmation prompt.
 * Each can write its calls into a shared Journal so a test can check their order across services;
 * with no journal set, record() drops the entry.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fakes/Journal.h"
#include "platform/ActivationPolicy.h"
#include "platform/ConfirmPrompt.h"
#include "platform/SingleInstance.h"
#include "platform/Updater.h"

namespace quillark::test {

// Records its calls; `requestQuit` plays a later launch, `runningBefore` an
// earlier one this launch asks to quit.
class FakeSingleInstance final : public SingleInstance {
  public:
    bool terminateOthers() override {
        record(journal, "terminateOthers");
        // The same flag answers both terminateOthers() and othersRunning(), so this returns true
        // only when `runningBefore` is set.
        return runningBefore;
    }
    bool othersRunning() const override { return runningBefore; }
    void listen(std::function<void()> quitRequested) override {
        record(journal, "listen");
        quitRequested_ = std::move(quitRequested);
    }
    void close() override { record(journal, "close"); }
    void requestQuit() {
        // Does nothing until listen() has stored a callback.
        if (quitRequested_) {
            quitRequested_();
        }
    }
    bool runningBefore = false;
    Journal* journal = nullptr;

  private:
    std::function<void()> quitRequested_;
};

// Keeps the value and records every change ("setPolicy 1").
class FakeActivationPolicy final : public ActivationPolicy {
  public:
    ActivationPolicyValue policy() const override { return policy_; }
    void setPolicy(ActivationPolicyValue policy) override {
        policy_ = policy;
        // The policy is journaled as its integer value, as in "setPolicy 1". `changes` counts
        // every call, even one that sets the same policy again.
        record(journal, "setPolicy " + std::to_string(static_cast<int>(policy)));
        ++changes;
    }
    Journal* journal = nullptr;
    int changes = 0;

  private:
    ActivationPolicyValue policy_ = ActivationPolicyValue::regular;
};

class FakeUpdater final : public Updater {
  public:
    void start() override { record(journal, "updater.start"); }
    void checkForUpdates() override {
        record(journal, "updater.checkForUpdates");
        ++checks;
    }
    Journal* journal = nullptr;
    int checks = 0;
};

// Answers with `answer` and keeps every request it was asked.
class FakeConfirmPrompt final : public ConfirmPrompt {
  public:
    bool confirm(const ConfirmRequest& request) override {
        record(journal, "confirm");
        // Requests are kept in call order, and each gets the same `answer`.
        requests.push_back(request);
        return answer;
    }
    bool answer = false;
    std::vector<ConfirmRequest> requests;
    Journal* journal = nullptr;
};

}  // namespace quillark::test
