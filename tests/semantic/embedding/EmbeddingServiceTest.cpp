// The embedding service over a fake embedder and a fake clock. Every wait is on
// a condition; the fake clock stands still unless a test moves it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fakes/FakeClock.h"
#include "fakes/MemoryLog.h"
#include "semantic/EmbedError.h"
#include "semantic/EmbeddingService.h"
#include "semantic/QueryText.h"

namespace quillark {
namespace {

using namespace std::chrono_literals;

// A one-shot barrier a test opens; the thread that waits on it reports that it
// is waiting.
class Gate {
  public:
    // Counts itself as a waiter and notifies before blocking, so awaitWaiter can return. Once the
    // gate is open, this and every later wait return at once, since open_ is never reset.
    void wait() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // waiting_ is never decremented, so this also returns if the waiter has already passed an open
    // gate.
    void awaitWaiter() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ > 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

// Gives each text a vector holding its length, and records what it was asked.
// With a gate, every pass waits for it; with a query embedder, that is the
// provider's second context.
class FakeProvider : public EmbeddingProvider {
  public:
    // The gate is awaited before the mutex is taken, so a pass held at the gate doesn't block
    // callCount. The call is recorded before failNext throws, so a failed pass still counts, and
    // failNext fails only one pass. Each text maps to its length: {"a", "bb"} gives {1}, {2}.
    std::vector<EmbeddingVector> embed(const std::vector<std::string>& texts) override {
        if (gate) {
            gate->wait();
        }
        std::lock_guard lock(mutex);
        calls.push_back(texts);
        if (failNext) {
            failNext = false;
            throw EmbedError("llama_process failed (-3)");
        }
        std::vector<EmbeddingVector> out;
        for (const auto& t : texts) {
            out.push_back({static_cast<float>(t.size())});
        }
        return out;
    }
    // Null unless the test set queryEmbedder; when it is set, queries go to that second provider.
    std::shared_ptr<EmbeddingProvider> makeQueryEmbedder() override { return queryEmbedder; }

    std::size_t callCount() {
        std::lock_guard lock(mutex);
        return calls.size();
    }

    std::mutex mutex;
    std::vector<std::vector<std::string>> calls;
    bool failNext = false;
    Gate* gate = nullptr;
    std::shared_ptr<FakeProvider> queryEmbedder;
};

// Throws for any file named broken.png and otherwise returns reply; the service turns an empty
// reply into an error.
class FakeImages : public ImageEmbedding {
  public:
    std::optional<EmbeddingVector> embedImage(const std::filesystem::path& image) override {
        if (gate) {
            gate->wait();
        }
        if (image.filename() == "broken.png") {
            throw EmbedError("Can't read the image");
        }
        return reply;
    }
    Gate* gate = nullptr;
    std::optional<EmbeddingVector> reply = EmbeddingVector{1.0f, 0.0f};
};

// Keeps entries like MemoryLog and lets a test wait for one.
class SignallingLog final : public Log {
  public:
    // Takes mutex_ after storing the entry and before notifying. A waiter that checked under
    // mutex_ has therefore either seen the entry or is already waiting when the notification
    // comes.
    void write(const LogEntry& entry) override {
        memory_.write(entry);
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    bool contains(LogLevel level, const std::string& text) const {
        return memory_.contains(level, text);
    }
    std::vector<LogEntry> entries() const { return memory_.entries(); }
    void awaitEntry(LogLevel level, const std::string& text) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return memory_.contains(level, text); });
    }

  private:
    test::MemoryLog memory_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

class EmbeddingServiceTest : public ::testing::Test {
  protected:
    // Each call of the factory is one load. It counts the call in loads, holds only the first call
    // at loadGate, and throws while failLoads is set. Otherwise it keeps the new provider in
    // provider, with a query embedder when withQueryEmbedder is set.
    std::unique_ptr<EmbeddingService> makeService() {
        return std::make_unique<EmbeddingService>(
            [this]() -> std::shared_ptr<EmbeddingProvider> {
                const int n = ++loads;
                if (loadGate && n == 1) {
                    loadGate->wait();
                }
                if (failLoads) {
                    throw EmbedError("Can't load embeddinggemma-2-Q8_0.gguf");
                }
                provider = std::make_shared<FakeProvider>();
                if (withQueryEmbedder) {
                    provider->queryEmbedder = std::make_shared<FakeProvider>();
                }
                return provider;
            },
            clock, log);
    }

    // Moves the clock on by `by`, which wakes the idle check, and waits until
    // that check has run: a check that keeps the model is posted before the
    // next sleep starts, one that unloads it ends with its log entry.
    enum class Expect { stays, unloads };
    void checkAfter(EmbeddingService& service, Clock::Duration by, Expect expect = Expect::stays) {
        // Waiting for a sleeper first ensures the advance wakes the idle check, rather than
        // passing before the check goes to sleep.
        clock.waitForSleepers(1);
        clock.advance(by);
        if (expect == Expect::unloads) {
            log.awaitEntry(LogLevel::info, "Embedding model unloaded after idle");
            return;
        }
        clock.waitForSleepers(1);
        service.images();  // queued behind the check
    }

    bool unloaded() const {
        return log.contains(LogLevel::info, "Embedding model unloaded after idle");
    }

    test::FakeClock clock;
    SignallingLog log;
    // Atomic because the factory runs off the test's thread when a query starts the load, while
    // the test reads and sets these.
    std::atomic<int> loads{0};
    Gate* loadGate = nullptr;
    std::atomic<bool> failLoads{false};
    bool withQueryEmbedder = false;
    std::shared_ptr<FakeProvider> provider;
};

TEST_F(EmbeddingServiceTest, QueryNeverWaitsForTheLoadAndStartsOnlyOne) {
    Gate gate;
    loadGate = &gate;
    auto service = makeService();
    // The first query starts the load and returns no vector without waiting for it.
    EXPECT_EQ(service->queryVector("hello"), std::nullopt);
    gate.awaitWaiter();
    // With the load held at the gate, a second query neither waits nor starts another load.
    EXPECT_EQ(service->queryVector("hello again"), std::nullopt);
    EXPECT_EQ(loads, 1);

    gate.open();
    EXPECT_TRUE(service->ensureLoaded());
    const auto vector = service->queryVector("Hello World");
    ASSERT_TRUE(vector);
    // Without a query embedder, the query goes through the main provider in queryText's form.
    EXPECT_EQ(provider->calls.back(), std::vector<std::string>{queryText("Hello World")});
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(log.contains(LogLevel::info, "Embedding model loaded in "));
}

TEST_F(EmbeddingServiceTest, AnswersTheSearchThroughItsQueryInterface) {
    auto service = makeService();
    QueryEmbedder& search = *service;
    // Turns the callback interface into a blocking call: the future returns once the service calls
    // back.
    auto ask = [&](std::string query) {
        std::promise<std::optional<EmbeddingVector>> answer;
        search.queryVector(std::move(query), [&](std::optional<EmbeddingVector> v) {
            answer.set_value(std::move(v));
        });
        return answer.get_future().get();
    };
    EXPECT_EQ(ask("before the load"), std::nullopt);
    ASSERT_TRUE(service->ensureLoaded());
    // The vector is the length of queryText's form of the text, not of the raw query.
    EXPECT_EQ(ask("x = 1"), (EmbeddingVector{static_cast<float>(queryText("x = 1").size())}));
    EXPECT_EQ(loads, 1);
}

TEST_F(EmbeddingServiceTest, CallersNeedingTheModelShareOneLoadAndTheExecutorStaysFree) {
    Gate gate;
    loadGate = &gate;
    auto service = makeService();
    // Three callers that need the model arrive during the held load, and all three are served by
    // that one load.
    auto first = std::async(std::launch::async, [&] { return service->embed({"a", "bb"}); });
    gate.awaitWaiter();  // the first caller's load runs and that caller waits for it
    auto second = std::async(std::launch::async, [&] { return service->embed({"ccc"}); });
    auto third = std::async(std::launch::async, [&] { return service->ensureLoaded(); });
    // Nobody waiting for the load holds the executor: a query is answered now.
    EXPECT_EQ(service->queryVector("meanwhile"), std::nullopt);
    gate.open();

    // Values are text lengths: "a" and "bb" give 1 and 2, and "ccc" gives 3.
    EXPECT_EQ(first.get(), (std::vector<EmbeddingVector>{{1.0f}, {2.0f}}));
    EXPECT_EQ(second.get(), (std::vector<EmbeddingVector>{{3.0f}}));
    EXPECT_TRUE(third.get());
    EXPECT_EQ(loads, 1);
}

TEST_F(EmbeddingServiceTest, FailedLoadGivesNothingAndTheNextCallTriesAgain) {
    failLoads = true;
    auto service = makeService();
    // A failed load makes embed return nothing instead of throwing, and makes ensureLoaded report
    // false. Each call tried its own load, hence two.
    EXPECT_EQ(service->embed({"a"}), std::nullopt);
    EXPECT_FALSE(service->ensureLoaded());
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(log.contains(
        LogLevel::error, "Embedding model failed to load: Can't load embeddinggemma-2-Q8_0.gguf"));
    // The path-like detail stays out of the written log.
    for (const auto& entry : log.entries()) {
        EXPECT_EQ(entry.message.find("embeddinggemma"), std::string::npos);
    }

    failLoads = false;
    // Once loads work again, the next call loads the model, and "abcd" embeds to {4}.
    EXPECT_TRUE(service->ensureLoaded());
    EXPECT_EQ(service->embed({"abcd"}), (std::vector<EmbeddingVector>{{4.0f}}));
    EXPECT_EQ(loads, 3);
}

TEST_F(EmbeddingServiceTest, EmbeddingErrorsPropagateOrAreSwallowedAndTheModelStays) {
    auto service = makeService();
    ASSERT_TRUE(service->ensureLoaded());
    provider->failNext = true;
    // A query swallows the provider's error and gives no vector, while embed passes the same error
    // on. Either way the model stays loaded.
    EXPECT_EQ(service->queryVector("fails"), std::nullopt);
    provider->failNext = true;
    try {
        service->embed({"fails"});
        FAIL() << "no error";
    } catch (const EmbedError& e) {
        EXPECT_EQ(e.message(), "llama_process failed (-3)");
    }
    EXPECT_TRUE(service->queryVector("works"));
    EXPECT_EQ(loads, 1);
}

TEST_F(EmbeddingServiceTest, StaysLoadedAtExactly600SecondsAndLeavesByTheNextCheck) {
    auto service = makeService();
    ASSERT_TRUE(service->ensureLoaded());  // last use: t = 0
    for (int check = 1; check <= 10; ++check) {
        // Unloading needs strictly more than 600 s since the last use. At t = 600 the elapsed time
        // is exactly 600, so the model stays.
        checkAfter(*service, 60s);  // the tenth check, at t = 600, sees exactly 600 s
    }
    EXPECT_FALSE(unloaded());
    checkAfter(*service, 60s, Expect::unloads);  // t = 660
    EXPECT_EQ(loads, 1);

    // The next call loads a new embedder and then embeds.
    EXPECT_EQ(service->embed({"xy"}), (std::vector<EmbeddingVector>{{2.0f}}));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(log.entries().size(), 3u) << "loaded, unloaded, loaded";
}

TEST_F(EmbeddingServiceTest, UnloadsAtTheFirstCheckMoreThan600SecondsAfterUse) {
    auto service = makeService();
    ASSERT_TRUE(service->ensureLoaded());  // last use: t = 0
    clock.waitForSleepers(1);
    clock.advance(59s);
    ASSERT_TRUE(service->queryVector("use"));  // last use: t = 59
    checkAfter(*service, 1s);                  // t = 60; later checks every 60 s
    for (int check = 1; check <= 9; ++check) {
        checkAfter(*service, 60s);  // up to t = 600: 541 s since the use
    }
    EXPECT_FALSE(unloaded());
    checkAfter(*service, 60s, Expect::unloads);  // t = 660: 601 s

    // The next query starts a new load and answers without a vector meanwhile.
    EXPECT_EQ(service->queryVector("after"), std::nullopt);
    EXPECT_TRUE(service->ensureLoaded());
    EXPECT_EQ(loads, 2);
}

TEST_F(EmbeddingServiceTest, ImagesGoToTheImageEmbedderWhenThereIsOne) {
    auto service = makeService();
    // With no image embedder set, an image gives no vector rather than an error.
    EXPECT_EQ(service->embedImage("/tmp/a.png"), std::nullopt);

    auto images = std::make_shared<FakeImages>();
    service->setImages(images);
    EXPECT_EQ(service->images(), images);
    EXPECT_EQ(service->embedImage("/tmp/a.png"), (EmbeddingVector{1.0f, 0.0f}));

    // An empty reply from the image embedder becomes an EmbedError, while an error it throws
    // passes through unchanged.
    images->reply = std::nullopt;
    try {
        service->embedImage("/tmp/a.png");
        FAIL() << "no error";
    } catch (const EmbedError& e) {
        EXPECT_EQ(e.message(), "The index helper sent no vector");
    }
    try {
        service->embedImage("/tmp/broken.png");
        FAIL() << "no error";
    } catch (const EmbedError& e) {
        EXPECT_EQ(e.message(), "Can't read the image");
    }
    // Image requests need no text model.
    EXPECT_EQ(loads, 0);
}

TEST_F(EmbeddingServiceTest, QueryVectorIsAnsweredWhileASlowImageIsBeingEmbedded) {
    auto service = makeService();
    ASSERT_TRUE(service->ensureLoaded());
    Gate gate;
    auto images = std::make_shared<FakeImages>();
    images->gate = &gate;
    service->setImages(images);

    auto image = std::async(std::launch::async, [&] { return service->embedImage("/tmp/a.png"); });
    gate.awaitWaiter();  // the image round trip is under way
    // Neither a query nor an indexing pass waits for the image round trip held at the gate.
    EXPECT_TRUE(service->queryVector("answered at once"));
    EXPECT_EQ(service->embed({"abc"}), (std::vector<EmbeddingVector>{{3.0f}}));
    gate.open();
    EXPECT_EQ(image.get(), (EmbeddingVector{1.0f, 0.0f}));
}

TEST_F(EmbeddingServiceTest, ImageUseDoesNotKeepTheTextModelLoaded) {
    auto service = makeService();
    ASSERT_TRUE(service->ensureLoaded());  // last use: t = 0
    service->setImages(std::make_shared<FakeImages>());
    for (int check = 1; check <= 10; ++check) {
        // An image is embedded before every check, yet the model still unloads at t = 660, counted
        // from the ensureLoaded use at t = 0.
        ASSERT_TRUE(service->embedImage("/tmp/a.png"));
        checkAfter(*service, 60s);
    }
    EXPECT_FALSE(unloaded());
    checkAfter(*service, 60s, Expect::unloads);
}

TEST_F(EmbeddingServiceTest, ReleasingTheServiceDuringALoadIsSafe) {
    Gate gate;
    loadGate = &gate;
    auto service = makeService();
    EXPECT_EQ(service->queryVector("start"), std::nullopt);
    gate.awaitWaiter();
    // The reset runs on another thread so that the test's thread can open the gate. The test
    // requires only that the reset finishes once the gate opens, after a single load.
    auto release = std::async(std::launch::async, [&] { service.reset(); });
    gate.open();
    release.get();
    EXPECT_EQ(loads, 1);
}

TEST_F(EmbeddingServiceTest, QueryVectorsNeverWaitForAnIndexingPass) {
    withQueryEmbedder = true;
    auto service = makeService();
    ASSERT_TRUE(service->ensureLoaded());
    Gate pass;
    provider->gate = &pass;
    auto indexing = std::async(std::launch::async, [&] { return service->embed({"ab", "cde"}); });
    pass.awaitWaiter();  // the indexing pass is under way and stays so

    // Answered through the query embedder while the indexing pass is still held; the main provider
    // sees only the pass's texts.
    const auto vector = service->queryVector("Hello World");
    EXPECT_EQ(vector, (EmbeddingVector{static_cast<float>(queryText("Hello World").size())}));
    EXPECT_EQ(provider->queryEmbedder->calls,
              (std::vector<std::vector<std::string>>{{queryText("Hello World")}}));

    pass.open();
    EXPECT_EQ(indexing.get(), (std::vector<EmbeddingVector>{{2.0f}, {3.0f}}));
    EXPECT_EQ(provider->calls, (std::vector<std::vector<std::string>>{{"ab", "cde"}}));
}

TEST_F(EmbeddingServiceTest, RecentQueriesCostNoPassUntilTheModelLeaves) {
    withQueryEmbedder = true;
    auto service = makeService();
    ASSERT_TRUE(service->ensureLoaded());
    FakeProvider& queries = *provider->queryEmbedder;
    // Counts traced: "tomato" and the eight words make 9 passes. The repeated "word 0" is answered
    // from memory. The pushed-out "tomato" costs a 10th pass, and its repeat costs none.
    const auto first = service->queryVector("tomato");
    ASSERT_TRUE(first);
    for (int i = 0; i < 8; ++i) {
        service->queryVector("word " + std::to_string(i));  // pushes "tomato" out
    }
    service->queryVector("word 0");  // still kept
    EXPECT_EQ(queries.callCount(), 9u);
    EXPECT_EQ(service->queryVector("tomato"), first);
    EXPECT_EQ(service->queryVector("tomato"), first);
    EXPECT_EQ(queries.callCount(), 10u);

    // A failed pass is not kept.
    queries.failNext = true;
    // The failed pass gives no vector and is not remembered, so the retry runs a 12th pass.
    EXPECT_EQ(service->queryVector("fails once"), std::nullopt);
    EXPECT_TRUE(service->queryVector("fails once"));
    EXPECT_EQ(queries.callCount(), 12u);

    // After an idle unload nothing is answered from memory.
    for (int check = 1; check <= 11; ++check) {
        // There has been no use since t = 0: the tenth check, at t = 600, keeps the model, and the
        // eleventh, at 660, unloads it.
        checkAfter(*service, 60s, check == 11 ? Expect::unloads : Expect::stays);
    }
    // The remembered vectors went away with the model, so this query gets no answer from memory.
    EXPECT_EQ(service->queryVector("tomato"), std::nullopt);
}

TEST_F(EmbeddingServiceTest, AQueryNoLongerWantedIsNeverEmbedded) {
    withQueryEmbedder = true;
    auto service = makeService();
    ASSERT_TRUE(service->ensureLoaded());
    QueryEmbedder& search = *service;
    auto ask = [&](std::string query, bool wanted) {
        std::promise<std::optional<EmbeddingVector>> answer;
        search.queryVectorIfWanted(
            std::move(query), [wanted] { return wanted; },
            [&](std::optional<EmbeddingVector> v) { answer.set_value(std::move(v)); });
        return answer.get_future().get();
    };
    // An unwanted query calls back with no vector and never reaches the query embedder.
    EXPECT_EQ(ask("dropped stream", false), std::nullopt);
    EXPECT_EQ(provider->queryEmbedder->callCount(), 0u);
    EXPECT_TRUE(ask("live stream", true));
    EXPECT_EQ(provider->queryEmbedder->callCount(), 1u);
}

}  // namespace
}  // namespace quillark
