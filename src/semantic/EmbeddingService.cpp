/*
 * Manages the text embedder's lifetime on one serial executor. A request that finds no provider
 * starts a load on a low-priority thread, and the load hands its providers back to the executor
 * through install(). An idle timer then posts unloadIfIdle() every interval until the model has
 * gone unused for longer than the limit. Query vectors travel through a second serial lane, which
 * reads the shared query provider and the recent-query cache under sharedMutex_ and falls back to
 * the executor only when no query provider is installed. The blocking calls submit to a lane and
 * wait on the future, so none of them may be made from the executor itself.
 */
#include "semantic/EmbeddingService.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "semantic/EmbedError.h"
#include "semantic/LlamaEmbedder.h"
#include "semantic/QueryText.h"

namespace quillark {

namespace {

// Model loads are background work: they yield to the interface and to searches.
void lowerThreadPriority() {
    // Linux applies setpriority with a thread id to that thread alone, so the nice value of 10
    // lowers only the load thread, not the whole process.
    constexpr int kUtilityNice = 10;
    setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kUtilityNice);
}

// Formats a duration as seconds with three decimals: 1.25 s becomes "1.250 seconds".
std::string secondsText(Clock::Duration elapsed) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f seconds",
                  std::chrono::duration<double>(elapsed).count());
    return text;
}

}  // namespace

EmbeddingService::EmbeddingService(Loader load, Clock& clock, Log& log)
    : load_(std::move(load)),
      clock_(clock),
      log_(log, LogCategory::indexing),
      lastUse_(clock.continuousNow()),
      executor_(std::make_unique<SerialExecutor>()),
      queryLane_(std::make_unique<SerialExecutor>()) {}

EmbeddingService::~EmbeddingService() {
    queryLane_.reset();  // finishes the queries already asked for
    // Take the threads off the executor and stop new idle timers, then let the
    // threads finish (a load still posts its result) before the executor drains.
    auto [idle, load] = executor_
                            ->submit([this] {
                                // This flag is set on the executor, so an install() queued behind
                                // this job sees it and starts no new idle timer.
                                closing_ = true;
                                return std::pair(std::move(idleTimer_), std::move(loadThread_));
                            })
                            .get();
    // Destroying each jthread requests stop and joins it. The idle loop and a running load may
    // still post to the executor, which is why this happens before executor_ is reset.
    idle = {};
    load = {};
    executor_.reset();
}

std::shared_ptr<EmbeddingProvider> EmbeddingService::makeProvider(
    const std::filesystem::path& modelFile, Log& log) {
    return std::make_shared<LlamaEmbedder>(modelFile, log);
}

template <typename Fn>
auto EmbeddingService::onExecutor(Fn fn) -> std::invoke_result_t<Fn> {
    return executor_->submit(std::move(fn)).get();
}

std::optional<EmbeddingVector> EmbeddingService::queryVector(const std::string& query) {
    // The lambda may capture query by reference because get() blocks until the lane has run the
    // job.
    return queryLane_->submit([this, &query] { return queryVectorOnLane(query); }).get();
}

void EmbeddingService::queryVector(std::string query, Completion done) {
    queryVectorIfWanted(std::move(query), nullptr, std::move(done));
}

void EmbeddingService::queryVectorIfWanted(std::string query, Wanted wanted, Completion done) {
    // The query, wanted and done are moved into the job because the caller returns at once; done
    // runs on the lane thread.
    queryLane_->post(
        [this, query = std::move(query), wanted = std::move(wanted), done = std::move(done)] {
            // Typing starts a stream per keystroke; those already replaced cost nothing.
            if (wanted && !wanted()) {
                done(std::nullopt);
                return;
            }
            done(queryVectorOnLane(query));
        });
}

// Tries the recent-query cache first (only while loaded_), then the lane's own query provider, and
// only without one goes to the executor, which may start a load and answer nothing. The provider
// is copied out under the lock so that embed runs unlocked, and the copy keeps the provider alive
// even if unloadIfIdle resets queryProvider_ meanwhile.
std::optional<EmbeddingVector> EmbeddingService::queryVectorOnLane(const std::string& query) {
    Provider queryProvider;
    {
        std::lock_guard lock(sharedMutex_);
        if (loaded_) {
            if (auto recent = recentQueries_.find(query)) {
                lastUse_ = now();
                return recent;
            }
        }
        queryProvider = queryProvider_;
    }
    std::optional<EmbeddingVector> vector;
    if (!queryProvider) {
        // Not loaded (this starts the load), or the provider has no query
        // embedder of its own: the executor answers. A load that has just
        // finished installs its query embedder there first.
        auto [answer, installed] =
            executor_
                ->submit([this, &query] {
                    // A load can finish between the lane's check and this job; returning the
                    // installed provider lets the lane embed on it instead of running the
                    // inference on the executor.
                    if (Provider installed = currentQueryProvider()) {
                        return std::pair(std::optional<EmbeddingVector>(), installed);
                    }
                    return std::pair(queryVectorOnExecutor(query), Provider());
                })
                .get();
        vector = std::move(answer);
        queryProvider = std::move(installed);
    }
    // Reached either with the provider copied under the lock or with one the executor just handed
    // back; in the second case vector is still empty.
    if (queryProvider) {
        touch();
        try {
            auto vectors = queryProvider->embed({queryText(query)});
            if (!vectors.empty()) {
                vector = std::move(vectors.front());
            }
        } catch (...) {
            // A search without a query vector still finds clips by their words.
        }
    }
    // Checked again under the lock, so a vector computed while an unload cleared the cache is not
    // put back into it.
    if (vector) {
        std::lock_guard lock(sharedMutex_);
        if (loaded_) {
            recentQueries_.remember(query, *vector);
        }
    }
    return vector;
}

std::optional<EmbeddingVector> EmbeddingService::queryVectorOnExecutor(const std::string& query) {
    // With no provider this starts a load, or joins the running one, and answers nothing at once,
    // so a query never waits for the model.
    if (!provider_) {
        startLoading();
        return std::nullopt;
    }
    touch();
    try {
        auto vectors = provider_->embed({queryText(query)});
        if (vectors.empty()) {
            return std::nullopt;
        }
        return std::move(vectors.front());
    } catch (...) {
        // A search without a query vector still finds clips by their words.
        return std::nullopt;
    }
}

EmbeddingService::Provider EmbeddingService::currentQueryProvider() {
    std::lock_guard lock(sharedMutex_);
    return queryProvider_;
}

void EmbeddingService::touch() {
    // unloadIfIdle reads lastUse_ under the same lock, so every use restarts the idle clock.
    std::lock_guard lock(sharedMutex_);
    lastUse_ = now();
}

std::optional<std::vector<EmbeddingVector>> EmbeddingService::embed(
    const std::vector<std::string>& texts) {
    auto ready =
        onExecutor([this, &texts]() -> std::variant<std::vector<EmbeddingVector>, LoadResult> {
            if (provider_) {
                touch();
                return provider_->embed(texts);
            }
            return startLoading();
        });
    if (auto* vectors = std::get_if<std::vector<EmbeddingVector>>(&ready)) {
        return std::move(*vectors);
    }
    // Wait for the load here, off the executor: the load installs its result
    // through the executor.
    Provider loaded = std::get<LoadResult>(ready).get();
    if (!loaded) {
        return std::nullopt;
    }
    // Embeds with the provider the load handed over; this shared_ptr keeps it alive whatever
    // provider_ holds by then.
    return onExecutor([this, &loaded, &texts] {
        touch();
        return loaded->embed(texts);
    });
}

bool EmbeddingService::ensureLoaded() {
    auto ready = onExecutor([this]() -> std::optional<LoadResult> {
        if (provider_) {
            return std::nullopt;
        }
        return startLoading();
    });
    // Returns true when no load was needed; otherwise it waits off the executor and returns false
    // when the load produced no provider.
    return !ready || ready->get() != nullptr;
}

std::optional<EmbeddingVector> EmbeddingService::embedImage(const std::filesystem::path& image) {
    // The copied shared_ptr keeps the embedder alive even if setImages replaces images_ during the
    // round trip.
    const std::shared_ptr<ImageEmbedding> embedder = images();
    if (!embedder) {
        return std::nullopt;
    }
    // The round trip to the helper takes seconds here, so it runs on the
    // caller's thread and query vectors are answered in the meantime.
    std::optional<EmbeddingVector> vector = embedder->embedImage(image);
    if (!vector) {
        throw EmbedError("The index helper sent no vector");
    }
    return vector;
}

void EmbeddingService::setImages(std::shared_ptr<ImageEmbedding> images) {
    // images_ is touched only on the executor, so both accessors go through it.
    onExecutor([this, &images] { images_ = std::move(images); });
}

std::shared_ptr<ImageEmbedding> EmbeddingService::images() {
    return onExecutor([this] { return images_; });
}

EmbeddingService::LoadResult EmbeddingService::startLoading() {
    // Concurrent callers get the same shared future, so only one load runs at a time.
    if (loading_) {
        return *loading_;
    }
    std::promise<Provider> result;
    loading_ = result.get_future().share();
    if (loadThread_.joinable()) {
        loadThread_.join();  // the previous load has already handed over its result
    }
    // The promise moves into the thread; the thread is joined by the next startLoading() or by the
    // destructor.
    loadThread_ = std::jthread([this, result = std::move(result)]() mutable {
        lowerThreadPriority();
        runLoad(std::move(result));
    });
    return *loading_;
}

// Runs on the load thread. Each result is posted to the executor before set_value, so a waiter
// that then submits to the executor finds that job already queued ahead of its own.
void EmbeddingService::runLoad(std::promise<Provider> result) {
    const Clock::Duration start = now();
    Provider provider;
    try {
        provider = load_();
        if (!provider) {
            throw EmbedError("The embedding model loader returned nothing");
        }
    } catch (const std::exception& e) {
        log_.error("Embedding model failed to load: %s", {std::string_view(e.what())});
        // Clearing loading_ lets the next request try the load again; touch() restarts the idle
        // clock.
        executor_->post([this] {
            provider_.reset();
            loading_.reset();
            touch();
        });
        // A null provider tells waiters the load failed: embed() returns nothing and
        // ensureLoaded() returns false.
        result.set_value(nullptr);
        return;
    }
    Provider queryProvider;
    try {
        queryProvider = provider->makeQueryEmbedder();
    } catch (const std::exception& e) {
        // Queries then share the indexer's context and may wait behind it.
        log_.error("No separate context for search queries: %s", {std::string_view(e.what())});
    }
    log_.info("Embedding model loaded in %{public}s", {secondsText(now() - start)});
    executor_->post([this, provider, queryProvider] { install(provider, queryProvider); });
    result.set_value(std::move(provider));
}

void EmbeddingService::install(Provider provider, Provider queryProvider) {
    provider_ = std::move(provider);
    loading_.reset();
    {
        std::lock_guard lock(sharedMutex_);
        // A query provider is kept only alongside a provider, so loaded_ always mirrors provider_.
        queryProvider_ = provider_ ? std::move(queryProvider) : nullptr;
        loaded_ = provider_ != nullptr;
        lastUse_ = now();
    }
    // At most one idle timer exists, and none is started once the destructor has set closing_.
    if (provider_ && !idleTimer_.joinable() && !closing_) {
        idleTimer_ = std::jthread([this](std::stop_token stop) { idleLoop(stop); });
    }
}

void EmbeddingService::idleLoop(std::stop_token stop) {
    while (!stop.stop_requested()) {
        clock_.sleepFor(kIdleCheckInterval, stop);
        if (stop.stop_requested()) {
            return;
        }
        // Only posts the check, because provider_ may be touched only on the executor.
        executor_->post([this] { unloadIfIdle(); });
    }
}

void EmbeddingService::unloadIfIdle() {
    if (!provider_) {
        return;
    }
    {
        std::lock_guard lock(sharedMutex_);
        // Example: with the last use at 100 s, a check at 701 s finds 601 s, which exceeds the 600
        // s limit, so the model goes; at exactly 700 s it stays.
        if (now() - lastUse_ <= kIdleLimit) {
            return;
        }
        queryProvider_.reset();
        loaded_ = false;
        recentQueries_.clear();
    }
    provider_.reset();
    // Stopping the timer ends its posts; a later load starts a new one from install().
    if (idleTimer_.joinable()) {
        idleTimer_.request_stop();
        idleTimer_.join();
    }
    idleTimer_ = {};
    log_.info("Embedding model unloaded after idle");
}

}  // namespace quillark
